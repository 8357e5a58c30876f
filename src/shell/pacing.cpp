// When frames run and how many steps each takes, where frames come at another rate than the
// toy's own: a browser drawing at the display's rate, and a windowing system's modal loop, whose
// messages run the frames while it holds the thread.
#include "modal_loop.h"
#include "shell.h"

constexpr int MAX_STEPS_AT_ONCE = 30;       // 0.25 s: beyond this the page was hidden or stalled, not slow

// A frame due within this long is waited for with the library's own wait, which spins its last
// moment, rather than with the windowing system's, which counts in whole milliseconds.
constexpr double MODAL_WAIT_SLACK = 0.001;  // s

static struct
{
    double stepsClock = -1.0;       // s: the time up to which steps have been taken; below 0 before the first
    bool insideModalLoop = false;
    bool inModalFrame = false;
    double nextModalFrame = 0.0;    // s, the library's clock
} pacing;

int StepsDue(double now)
{
    if (pacing.stepsClock < 0.0) pacing.stepsClock = now - FRAME_TIME;   // the first frame takes one step

    // A frame that lands on a step's boundary takes that step, however the sums of the clock round.
    int due = (int)((now - pacing.stepsClock) / FRAME_TIME + 1e-6);
    if (due > MAX_STEPS_AT_ONCE)
    {
        // After a hidden tab or a stall, carry on from now instead of racing through the time lost.
        pacing.stepsClock = now - FRAME_TIME;
        due = 1;
    }
    if (due < 0) due = 0;
    pacing.stepsClock += due * FRAME_TIME;
    return due;
}

void RestartSteps(void)
{
    pacing.stepsClock = -1.0;
}

// Runs the modal loop's frame if it is due, or due within a moment too short to wait on messages
// for. Returns the seconds until the next is due; below 0 when no frame is to run from the loop.
static double ModalFrame(void)
{
    // A frame that moves the window has Windows tell the window at once, and so the shell, before
    // the frame ends: no frame inside it.
    if (!pacing.insideModalLoop || pacing.inModalFrame || IsWindowMinimized()) return -1.0;

    double now = GetTime();
    if (pacing.nextModalFrame - now > MODAL_WAIT_SLACK) return pacing.nextModalFrame - now;
    if (now < pacing.nextModalFrame)
    {
        WaitTime(pacing.nextModalFrame - now);
        now = GetTime();
    }

    // Safe on the one thread: the frame presents and returns, neither polling events nor waiting,
    // so it takes no message from the loop and enters no second event poll inside the first. What
    // it calls of GLFW (the window's position and monitors, a move, the swap) may be called from
    // inside GLFW's event processing; what may not (a poll, a wait, closing the window) it never calls.
    const double started = now;
    pacing.inModalFrame = true;
    UpdateDrawFrame(StepsDue(now), FrameEnd::PRESENT);     // steps by the clock: a late frame takes two
    pacing.inModalFrame = false;

    // Frames keep their cadence, as in the program's own loop: one begun a whole frame late, after
    // the loop was busy, sets it anew rather than bring on a burst of frames to catch up; one that
    // took longer than its time to draw has the next at once rather than a whole frame later.
    pacing.nextModalFrame += FRAME_TIME;
    if (pacing.nextModalFrame < started) pacing.nextModalFrame = started + FRAME_TIME;
    now = GetTime();
    if (pacing.nextModalFrame < now) pacing.nextModalFrame = now;
    return pacing.nextModalFrame - now;
}

void OnModalLoop(ModalLoopEvent event, ModalLoopWait waitForMessage)
{
    switch (event)
    {
    case ModalLoopEvent::ENTERED:
        // The loop began in the event poll of a frame that had waited out its time: the next frame
        // is due now, and takes one step.
        pacing.insideModalLoop = true;
        pacing.nextModalFrame = GetTime();
        RestartSteps();
        break;
    case ModalLoopEvent::MESSAGE:
        break;
    case ModalLoopEvent::LEFT:
    {
        if (!pacing.insideModalLoop) return;
        pacing.insideModalLoop = false;
        // The event poll that the loop held ends now, and the program's own loop then runs its
        // next frame at once: it waits here for the time that frame is due, as it would have at
        // its end.
        const double now = GetTime();
        if (now < pacing.nextModalFrame && !IsWindowMinimized()) WaitTime(pacing.nextModalFrame - now);
        return;
    }
    }

    // Frames until a message waits for the loop: its timer, or the window's next move, brings
    // them back here. The loop hands on its timer's messages only when nothing else waits, so the
    // frames never starve it.
    for (;;)
    {
        const double wait = ModalFrame();
        if (wait < 0.0 || waitForMessage(wait)) return;
    }
}
