// What Windows' side of the GLFW platform (window_glfw_win32.cpp) gives the rest of it. No raylib
// here: Windows' headers and raylib's clash on several names.
#pragma once

struct GLFWwindow;

#if defined(_WIN32)
// Has the window's messages run the frames while Windows holds the thread in a modal loop (a drag
// of the title bar, the window menu); called once, after the window has opened.
void WatchModalLoops(GLFWwindow *window);

// Keeps the libraries GLFW loaded for game controllers loaded until the process ends; called as
// soon as GLFW has started.
void KeepControllerLibrariesLoaded(void);
#endif
