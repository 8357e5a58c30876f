// Where a window shows, from its windowing system's reports.
#include "restore_filter.h"

RestoreFilter FilterFrom(Vector2 openedAt)
{
    return RestoreFilter{ openedAt, openedAt, false, false, 0.0 };
}

void FilterMoved(RestoreFilter *filter, Vector2 to)
{
    filter->lastReport = to;
}

void FilterMinimized(RestoreFilter *filter)
{
    filter->minimized = true;
    filter->restoring = true;
}

void FilterRestored(RestoreFilter *filter, double now)
{
    filter->minimized = false;
    filter->restoredAt = now;
}

// A window restored to its place shoves nothing; one restored elsewhere is moved once.
Vector2 UpdateShownPosition(RestoreFilter *filter, double now, OnAMonitorQuery onAMonitor)
{
    if (filter->minimized) return filter->shown;
    if (filter->restoring)
    {
        const bool back = filter->lastReport.x == filter->shown.x && filter->lastReport.y == filter->shown.y;
        if (!back && now - filter->restoredAt < RESTORE_LIMIT && !onAMonitor(filter->lastReport)) return filter->shown;
        filter->restoring = false;
    }
    filter->shown = filter->lastReport;
    return filter->shown;
}
