// Fixed steps where frames come at another rate than the toy's own: a browser drawing at the
// display's rate, and Windows' modal loops, woken by a timer.
#include "shell.h"

constexpr double STEP_TIME = FRAME_TIME;     // s: every speed and force in the toy is per step of this
constexpr int MAX_STEPS_AT_ONCE = 30;        // 0.25 s: beyond this the page was hidden or stalled, not slow

double stepsClock = -1.0;

int StepsDue(double now)
{
    if (stepsClock < 0.0) stepsClock = now - STEP_TIME;   // the first displayed frame takes one step

    // A frame that lands on a step's boundary takes that step, however the sums of the clock round.
    int due = (int)((now - stepsClock) / STEP_TIME + 1e-6);
    if (due > MAX_STEPS_AT_ONCE)
    {
        // After a hidden tab or a stall, carry on from now instead of racing through the time lost.
        stepsClock = now - STEP_TIME;
        due = 1;
    }
    if (due < 0) due = 0;
    stepsClock += due * STEP_TIME;
    return due;
}
