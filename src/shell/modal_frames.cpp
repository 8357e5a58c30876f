// The frames run while a windowing system holds the thread in a modal loop of its own (modal_loop.h):
// at the toy's rate, each as soon as it is due. The platform wakes the shell and waits between.
#include "modal_loop.h"
#include "shell.h"

// A frame due within this long is waited for with the library's own wait, which spins its last
// moment, rather than with the windowing system's, which counts in whole milliseconds.
constexpr double MODAL_WAIT_SLACK = 0.001;  // s

static struct
{
    bool loopRunning = false;
    bool drawingFrame = false;
    double nextFrame = 0.0;         // s, the library's clock
} modal;

void ModalLoopEntered(void)
{
    // The loop began in the event poll of a frame that had waited out its time: the next frame
    // is due now, and takes one step.
    modal.loopRunning = true;
    modal.nextFrame = GetTime();
    RestartSteps();
}

double ModalFrameDue(void)
{
    // A frame that moves the window has Windows tell the window at once, and so the shell, before
    // the frame ends: no frame inside it.
    if (!modal.loopRunning || modal.drawingFrame || IsWindowMinimized()) return -1.0;

    double now = GetTime();
    if (modal.nextFrame - now > MODAL_WAIT_SLACK) return modal.nextFrame - now;
    if (now < modal.nextFrame)
    {
        WaitTime(modal.nextFrame - now);
        now = GetTime();
    }

    // Safe on the one thread: the frame presents and returns, neither polling events nor waiting,
    // so it takes no message from the loop and enters no second event poll inside the first. What
    // it calls of GLFW (the window's position and monitors, a move, the swap) may be called from
    // inside GLFW's event processing; what may not (a poll, a wait, closing the window) it never calls.
    const double started = now;
    modal.drawingFrame = true;
    UpdateDrawFrame(StepsDue(now), FrameEnd::PRESENT);     // steps by the clock: a late frame takes two
    modal.drawingFrame = false;

    // Frames keep their cadence, as in the program's own loop: one begun a whole frame late, after
    // the loop was busy, sets it anew rather than bring on a burst of frames to catch up; one that
    // took longer than its time to draw has the next at once rather than a whole frame later.
    modal.nextFrame += FRAME_TIME;
    if (modal.nextFrame < started) modal.nextFrame = started + FRAME_TIME;
    now = GetTime();
    if (modal.nextFrame < now) modal.nextFrame = now;
    return modal.nextFrame - now;
}

void ModalLoopLeft(void)
{
    if (!modal.loopRunning) return;
    modal.loopRunning = false;
    // The event poll that the loop held ends now, and the program's own loop then runs its next
    // frame at once: it waits here for the time that frame is due, as it would have at its end.
    const double now = GetTime();
    if (now < modal.nextFrame && !IsWindowMinimized()) WaitTime(modal.nextFrame - now);
}
