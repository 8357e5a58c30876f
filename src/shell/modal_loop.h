// What a platform tells the shell when its windowing system holds the thread in a loop of its own
// (Windows, while the user drags the title bar or has the window menu open): that the loop began,
// that a frame may be due, that it ended. The platform keeps its timer and its waiting; the shell
// decides whether a frame is due, and runs it. No raylib here, so that a platform file may include
// it beside its system's headers.
#pragma once

// The loop has begun: frames run from it from now on, the first at once.
void ModalLoopEntered(void);

// The loop has handed the window a message after which a frame may be due (its timer's, a move):
// runs the frame if it is due. Returns the seconds until the next one is due, which the platform
// waits for on the loop's messages, asking again then unless a message came first; below 0 when
// no frame is to run from the loop: none runs, the window is minimized, or a frame is being drawn.
double ModalFrameDue(void);

// The loop has ended: the program's own loop runs the frames again.
void ModalLoopLeft(void);
