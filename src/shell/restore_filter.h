// Where a window shows, from what its windowing system reports: the reports in, the place out.
// Not every report is motion: Windows parks a minimized window at (-32000, -32000) and reports
// that as a move, just before it says the window is minimized; Wine reports a restored window
// first off every monitor, then, a moment later, where it really is; X11 reports nothing while
// the window is hidden. The blocks are shoved only by where the window shows.
#pragma once

#include "raylib.h"

// A window restored where no monitor shows it, and reported nowhere else, is taken to be there
// after this long: it may have been put there, and the next move is measured from there.
constexpr double RESTORE_LIMIT = 2.0;   // s

struct RestoreFilter
{
    Vector2 shown;          // where the window showed when last taken: what motion is measured from
    Vector2 lastReport;     // where the windowing system last said it is
    bool minimized;
    bool restoring;         // shown again, and no report taken yet of where
    double restoredAt;      // s
};

// Whether any part of the client area at a place shows on a monitor. Asked only while a restored
// window's place is in doubt: on X11 each monitor's place is a round trip.
using OnAMonitorQuery = bool (*)(Vector2 position);

RestoreFilter FilterFrom(Vector2 openedAt);
void FilterMoved(RestoreFilter *filter, Vector2 to);
void FilterMinimized(RestoreFilter *filter);
void FilterRestored(RestoreFilter *filter, double now);

// Settles where the window shows at `now`, from the reports so far, keeps it as `shown` and returns
// it: while it is minimized, where it last showed; once it is shown again, the first report that
// puts it where it was or on a monitor, or the last report once RESTORE_LIMIT has passed; otherwise
// the last report. The reports of a minimize and a restore come in one event poll, so the place is
// settled between polls, not as each report comes: Windows' parking place is reported before the
// window is said to be minimized.
Vector2 UpdateShownPosition(RestoreFilter *filter, double now, OnAMonitorQuery onAMonitor);
