// What a platform tells the shell when its windowing system holds the thread in a loop of its own
// (Windows, while the user drags the title bar or has the window menu open): the one call up from
// a platform. No raylib here, so that a platform file may include it beside its system's headers.
#pragma once

enum class ModalLoopEvent
{
    ENTERED,        // the loop has begun: frames run from it from now on
    MESSAGE,        // the loop handed the window a message after which a frame may be due
    LEFT,           // the loop has ended: the program's own loop runs the frames again
};

// Waits at most `seconds` for the loop's next message; returns whether one came.
using ModalLoopWait = bool (*)(double seconds);

// The shell runs the frames that come due, at the toy's rate, until `waitForMessage` says the loop
// has a message to handle; nothing while the window is minimized, or from inside a frame (a frame
// that moves the window has Windows tell the window at once).
void OnModalLoop(ModalLoopEvent event, ModalLoopWait waitForMessage);
