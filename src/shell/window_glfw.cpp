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

constexpr int OPENING_CHECKS = 20;                  // reads of the position at most, while the window opens
constexpr double OPENING_CHECK_INTERVAL = 0.005;    // s between them: 0.1 s at most in all

// The program has one window on one thread, so GLFW's current context is that window. (raylib's
// GetWindowHandle gives the native window, not GLFW's.)
static GLFWwindow *Window(void)
{
    return glfwGetCurrentContext();
}

// Asks the windowing system where the window is, and waits for its answer.
static Vector2 ReadWindowPosition(void)
{
    int x = 0;
    int y = 0;
    glfwGetWindowPos(Window(), &x, &y);
    return Vector2{ (float)x, (float)y };
}

// Where the window stands once the desktop has placed it. The library asks for it centred on the
// screen. A desktop that carries that out may not have done it yet when the window first shows
// (GNOME, when its Xwayland has just started); one that places windows itself (weston, cage)
// never will, and may never say where it put the window. So wait a moment for the first, and take
// the second's place as it stands: either way the place the window opened at shoves no block.
static Vector2 OpeningWindowPosition(void)
{
    const Vector2 asked = GetWindowPosition();      // the library's record: what it asked for
    Vector2 position = ReadWindowPosition();
    for (int check = 1; check < OPENING_CHECKS && (position.x != asked.x || position.y != asked.y); check++)
    {
        WaitTime(OPENING_CHECK_INTERVAL);
        position = ReadWindowPosition();
    }
    return position;
}

Vector2 FollowWindowPosition(void)
{
    reportedWindowPosition = OpeningWindowPosition();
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
