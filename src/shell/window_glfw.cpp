// The window's position on desktops reached through GLFW: X11 (directly or through XWayland) and
// Windows.
//
// raylib's own record of the window position takes every requested move as done, and hears back
// only when the real position changes; where the desktop clamps or refuses a move, the record runs
// away from the truth. So the position here comes from GLFW's move reports alone: on X11 from the
// server's ConfigureNotify events, delivered while the library polls events at the end of a frame;
// on Windows from WM_MOVE, delivered while the move is being made.
#define GLFW_INCLUDE_NONE      // no OpenGL header: only the window calls are used here
#include <GLFW/glfw3.h>

#include "shell.h"

static GLFWwindowposfun libraryWindowMoved;   // raylib's own handler, kept informed
static Vector2 reportedWindowPosition = { 0.0f, 0.0f };

static void WindowMoved(GLFWwindow *window, int x, int y)
{
    reportedWindowPosition = Vector2{ (float)x, (float)y };
    if (libraryWindowMoved) libraryWindowMoved(window, x, y);
}

// The program has one window on one thread, so GLFW's current context is that window. (raylib's
// GetWindowHandle gives the native window, not GLFW's.)
static GLFWwindow *Window(void)
{
    return glfwGetCurrentContext();
}

Vector2 FollowWindowPosition(void)
{
    int x = 0;
    int y = 0;
    glfwGetWindowPos(Window(), &x, &y);     // asks the windowing system: the only read that waits for it
    reportedWindowPosition = Vector2{ (float)x, (float)y };
    libraryWindowMoved = glfwSetWindowPosCallback(Window(), WindowMoved);
    return reportedWindowPosition;
}

Vector2 GetReportedWindowPosition(void)
{
    return reportedWindowPosition;
}

void RequestWindowPosition(int x, int y)
{
    glfwSetWindowPos(Window(), x, y);
}
