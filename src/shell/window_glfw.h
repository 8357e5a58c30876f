// Between GLFW's side of the platform (window_glfw.cpp) and Windows' own messages
// (window_glfw_win32.cpp): the modal loops in which Windows holds the thread while the user drags
// the window's title bar or has its menu open. No raylib here: Windows' headers and raylib's
// clash on several names. The unit tests' double plays the messages.
#pragma once

struct GLFWwindow;

// Windows has entered a modal loop (a move, a resize, a menu), or left it. One ends before the
// next begins: picking Move from the window menu closes the menu first. Until it is left, frames
// run from the loop: ModalFrame.
void ModalLoopEntered(void);
void ModalLoopLeft(void);

// Runs the frame of a modal loop if it is due (or due within a moment too short to wait on
// messages for). Returns the seconds until the next is due; below 0 when no frame is to run from
// here: outside a modal loop, inside a frame already, or while the window is minimized.
double ModalFrame(void);

#if defined(_WIN32)
// Has the window's messages enter and leave modal loops and run their frames; called once, after
// the window has opened.
void WatchModalLoops(GLFWwindow *window);
#endif
