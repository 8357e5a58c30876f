// The window's position on desktops reached through GLFW: X11 (directly or through XWayland) and
// Windows.
//
// raylib's own record of the window position takes every requested move as done, and hears back
// only when the real position changes; where the desktop clamps or refuses a move, the record runs
// away from the truth. So the position here comes from GLFW's move reports alone: on X11 from the
// server's ConfigureNotify events, delivered while the library polls events at the end of a frame;
// on Windows from WM_MOVE, delivered while the move is being made.
//
// Not every report is motion. Windows parks a minimized window at (-32000, -32000) and reports
// that as a move (WM_MOVE, just before the WM_SIZE that tells GLFW the window is minimized); on
// restore it reports the window's place again, and Wine first a place off every monitor, then,
// a moment later, the real one. X11 reports nothing while the window is hidden. The blocks are
// shoved only by where the window shows, so the place is taken from the reports only while the
// window is shown and, once it is shown again, from the first report that puts it where it was or
// on a monitor: a window restored to its place shoves nothing, one restored elsewhere is moved once.
//
// Windows holds the thread in a modal loop of its own while the user drags the title bar or has
// the window menu open: inside the event poll at the end of a frame, until the button is let go
// or the menu closed. Its side (window_glfw_win32.cpp) says when such a loop begins and ends, and
// has the loop's timer run the frames meanwhile, here, paced at the toy's rate.
#define GLFW_INCLUDE_NONE      // no OpenGL header: only the window calls are used here
#include <GLFW/glfw3.h>

#include "shell.h"
#include "window_glfw.h"

static GLFWwindowposfun libraryWindowMoved;             // raylib's own handlers, kept informed
static GLFWwindowiconifyfun libraryWindowIconified;
static Vector2 lastReport = { 0.0f, 0.0f };             // where the windowing system last said the window is
static Vector2 reportedWindowPosition = { 0.0f, 0.0f }; // where it last showed: what motion is measured from
static bool minimized = false;
static bool restoring = false;      // shown again, and no report yet of where
static double restoredAt = 0.0;     // s, the library's clock

// A window restored where no monitor shows it, and reported nowhere else, is taken to be there
// after this long: it may have been put there, and the next move is measured from there.
constexpr double RESTORE_LIMIT = 2.0;   // s

static double nextModalFrame = 0.0;     // s, the library's clock: when a modal loop's next frame is due
static bool inModalFrame = false;
// A frame due within this long is waited for with the library's own wait, which spins its last
// moment, rather than with the windowing system's, which counts in whole milliseconds.
constexpr double MODAL_WAIT_SLACK = 0.001;     // s

static void WindowMoved(GLFWwindow *window, int x, int y)
{
    lastReport = Vector2{ (float)x, (float)y };
    if (libraryWindowMoved) libraryWindowMoved(window, x, y);
}

// Comes at the end of a minimize, after Windows has reported the parking place, and at the end of
// a restore. raylib's handler pauses its frame loop while the window is minimized.
static void WindowIconified(GLFWwindow *window, int iconified)
{
    minimized = iconified == GLFW_TRUE;
    if (minimized) restoring = true;
    else restoredAt = GetTime();
    if (libraryWindowIconified) libraryWindowIconified(window, iconified);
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

// Whether any part of the client area at `position` shows on a monitor. Asked only while the
// window is being restored: on X11 each monitor's place is a round trip.
static bool OnAMonitor(Vector2 position)
{
    int count = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&count);
    for (int m = 0; m < count; m++)
    {
        int x = 0;
        int y = 0;
        glfwGetMonitorPos(monitors[m], &x, &y);
        const GLFWvidmode *mode = glfwGetVideoMode(monitors[m]);
        if (mode == nullptr) continue;
        if (position.x < (float)(x + mode->width) && position.x + (float)GetScreenWidth() > (float)x &&
            position.y < (float)(y + mode->height) && position.y + (float)GetScreenHeight() > (float)y) return true;
    }
    return false;
}

Vector2 FollowWindowPosition(void)
{
    reportedWindowPosition = OpeningWindowPosition();
    lastReport = reportedWindowPosition;
    minimized = false;
    restoring = false;
    libraryWindowMoved = glfwSetWindowPosCallback(Window(), WindowMoved);
    libraryWindowIconified = glfwSetWindowIconifyCallback(Window(), WindowIconified);
#if defined(_WIN32)
    WatchModalLoops(Window());
#endif
    return reportedWindowPosition;
}

Vector2 GetReportedWindowPosition(void)
{
    if (minimized) return reportedWindowPosition;
    if (restoring)
    {
        const bool back = lastReport.x == reportedWindowPosition.x && lastReport.y == reportedWindowPosition.y;
        if (!back && !OnAMonitor(lastReport) && GetTime() - restoredAt < RESTORE_LIMIT) return reportedWindowPosition;
        restoring = false;
    }
    reportedWindowPosition = lastReport;
    return reportedWindowPosition;
}

void RequestWindowPosition(int x, int y)
{
    glfwSetWindowPos(Window(), x, y);
}

#if !defined(_WIN32)
// Started from a terminal, the person reads the library's log there; started from the desktop's
// menu, the desktop keeps it (in the journal, where the desktop is run by systemd).
void TellWindowNotOpened(void)
{
}
#endif

void ModalLoopEntered(void)
{
    insideModalLoop = true;
    // The loop began in the event poll of a frame that had waited out its time: the next frame is
    // due now, and takes one step.
    const double now = GetTime();
    nextModalFrame = now;
    stepsClock = now - FRAME_TIME;
}

void ModalLoopLeft(void)
{
    if (!insideModalLoop) return;
    insideModalLoop = false;
    // The event poll that the loop held ends now, and the program's own loop then runs its next
    // frame at once: it waits here for the time that frame is due, as it would have at its end.
    const double now = GetTime();
    if (now < nextModalFrame && !minimized) WaitTime(nextModalFrame - now);
}

double ModalFrame(void)
{
    // A frame that moves the window runs the move's messages, and so this, before it ends.
    if (!insideModalLoop || inModalFrame || minimized) return -1.0;

    double now = GetTime();
    if (nextModalFrame - now > MODAL_WAIT_SLACK) return nextModalFrame - now;
    if (now < nextModalFrame)
    {
        WaitTime(nextModalFrame - now);
        now = GetTime();
    }

    const double started = now;
    inModalFrame = true;
    UpdateDrawFrame(StepsDue(now));     // steps by the clock: a late frame takes two
    inModalFrame = false;

    // Frames keep their cadence, as in the program's own loop: one begun a whole frame late, after
    // the loop was busy, sets it anew rather than bring on a burst of frames to catch up; one that
    // took longer than its time to draw has the next at once rather than a whole frame later.
    nextModalFrame += FRAME_TIME;
    if (nextModalFrame < started) nextModalFrame = started + FRAME_TIME;
    now = GetTime();
    if (nextModalFrame < now) nextModalFrame = now;
    return nextModalFrame - now;
}
