// The steps' clock: fixed steps of FRAME_TIME where frames come at another rate than the toy's
// own, a browser drawing at the display's rate or a windowing system's modal loop woken by a timer.
#include "shell.h"

constexpr int MAX_STEPS_AT_ONCE = 30;       // 0.25 s: beyond this the page was hidden or stalled, not slow

static double stepsClock = -1.0;    // s: the time up to which steps have been taken; below 0 before the first

int StepsDue(double now)
{
    if (stepsClock < 0.0) stepsClock = now - FRAME_TIME;   // the first frame takes one step

    // A frame that lands on a step's boundary takes that step, however the sums of the clock round.
    int due = (int)((now - stepsClock) / FRAME_TIME + 1e-6);
    if (due > MAX_STEPS_AT_ONCE)
    {
        // After a hidden tab or a stall, carry on from now instead of racing through the time lost.
        stepsClock = now - FRAME_TIME;
        due = 1;
    }
    if (due < 0) due = 0;
    stepsClock += due * FRAME_TIME;
    return due;
}

void RestartSteps(void)
{
    stepsClock = -1.0;
}
