// The window's position on desktops reached through GLFW: X11 (directly or through XWayland) and
// Windows. It comes from GLFW's move reports alone, never from what was asked for, since a desktop
// may clamp or refuse a move: on X11 from the server's ConfigureNotify events, delivered while the
// library polls events at the end of a frame; on Windows from WM_MOVE, as the move is made.
#define GLFW_INCLUDE_NONE      // no OpenGL header: only the window calls are used here
#include <GLFW/glfw3.h>

#include "restore_filter.h"
#include "shell.h"
#include "window_glfw.h"

constexpr int OPENING_CHECKS = 20;                  // reads of the position at most, while the window opens
constexpr double OPENING_CHECK_INTERVAL = 0.005;    // s between them: 0.1 s at most in all

static struct
{
    RestoreFilter reports;
    GLFWwindowposfun libraryWindowMoved;            // raylib's own handlers, kept informed
    GLFWwindowiconifyfun libraryWindowIconified;
    GLFWframebuffersizefun libraryFramebufferSized;
    GLFWwindowcontentscalefun libraryContentScaled;
    int pixelScale;                                 // 0 until the window has opened
    bool drawsOffscreen;                            // and so can show the toy's pixels larger
} platform;

static void WindowMoved(GLFWwindow *window, int x, int y)
{
    FilterMoved(&platform.reports, Vector2{ (float)x, (float)y });
    if (platform.libraryWindowMoved) platform.libraryWindowMoved(window, x, y);
}

// Comes at the end of a minimize, after Windows has reported the parking place, and at the end of
// a restore. raylib's handler pauses its frame loop while the window is minimized.
static void WindowIconified(GLFWwindow *window, int iconified)
{
    if (iconified == GLFW_TRUE) FilterMinimized(&platform.reports);
    else FilterRestored(&platform.reports, GetTime());
    if (platform.libraryWindowIconified) platform.libraryWindowIconified(window, iconified);
}

// The program has one window on one thread, so GLFW's current context is that window. (raylib's
// GetWindowHandle gives the native window, not GLFW's.)
static GLFWwindow *CurrentGlfwWindow(void)
{
    return glfwGetCurrentContext();
}

// Asks the windowing system where the window is, and waits for its answer.
static Vector2 ReadWindowPosition(void)
{
    int x = 0;
    int y = 0;
    glfwGetWindowPos(CurrentGlfwWindow(), &x, &y);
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

static int MonitorPixelScale(GLFWmonitor *monitor, float scale)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &width, &height);
    return WholePixelScale(scale, width, height);
}

// Windows and X11 give each monitor a scale (on X11 one for all, the desktop's Xft.dpi over 96);
// the library opens the window on the primary monitor. GLFW is readied here for it, before the
// library would: where it cannot be, the library will say why when it tries in turn.
int OpeningPixelScale(void)
{
    if (glfwInit() != GLFW_TRUE) return 1;
#if defined(_WIN32)
    KeepControllerLibrariesLoaded();    // before the window opens, or fails to
#endif
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return 1;
    float scale = 1.0f;
    float unused = 1.0f;
    glfwGetMonitorContentScale(monitor, &scale, &unused);
    return MonitorPixelScale(monitor, scale);
}

// The library draws, and sizes its picture, to the toy's 700 × 300 pixels, whatever the window's
// size in the screen's.
static void FramebufferSized(GLFWwindow *window, int width, int height)
{
    if (platform.libraryFramebufferSized)
        platform.libraryFramebufferSized(window, width / platform.pixelScale, height / platform.pixelScale);
}

// The monitor the window's middle is on, by the windowing system's last report, or the primary one.
static GLFWmonitor *WindowMonitor(void)
{
    const Vector2 position = platform.reports.lastReport;
    const float middleX = position.x + (float)(SCREEN_WIDTH * platform.pixelScale) / 2.0f;
    const float middleY = position.y + (float)(SCREEN_HEIGHT * platform.pixelScale) / 2.0f;
    int count = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&count);
    for (int m = 0; m < count; m++)
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        glfwGetMonitorWorkarea(monitors[m], &x, &y, &width, &height);
        if (middleX >= (float)x && middleX < (float)(x + width) && middleY >= (float)y && middleY < (float)(y + height))
            return monitors[m];
    }
    return glfwGetPrimaryMonitor();
}

// Each of the toy's pixels is shown larger through a picture drawn offscreen, in a framebuffer
// object: core from OpenGL 3.0, an extension of 2.1 that the oldest graphics lack. Without it the
// toy stays at one screen pixel for each of its own, small but whole, rather than crash.
static bool DrawsOffscreen(GLFWwindow *window)
{
    return glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR) >= 3 ||
           glfwExtensionSupported("GL_ARB_framebuffer_object") == GLFW_TRUE;
}

// Windows tells a window taken to a monitor of another scale; it keeps the window's size in the
// screen's pixels, so the window is sized anew for the toy's.
static void ContentScaled(GLFWwindow *window, float scale, float scaleDown)
{
    GLFWmonitor *monitor = platform.drawsOffscreen ? WindowMonitor() : nullptr;
    const int whole = monitor ? MonitorPixelScale(monitor, scale) : 1;
    if (whole != platform.pixelScale)
    {
        platform.pixelScale = whole;
        glfwSetWindowSize(window, SCREEN_WIDTH * whole, SCREEN_HEIGHT * whole);
    }
    if (platform.libraryContentScaled) platform.libraryContentScaled(window, scale, scaleDown);
}

void FollowPixelScale(int scale)
{
    GLFWwindow *window = CurrentGlfwWindow();
    platform.drawsOffscreen = DrawsOffscreen(window);
    const int opened = scale;
    if (scale > 1 && !platform.drawsOffscreen)
    {
        // Where the library centred the larger window, with the same middle.
        const Vector2 asked = GetWindowPosition();
        scale = 1;
        glfwSetWindowSize(window, SCREEN_WIDTH, SCREEN_HEIGHT);
        SetWindowPosition((int)asked.x + SCREEN_WIDTH * (opened - 1) / 2, (int)asked.y + SCREEN_HEIGHT * (opened - 1) / 2);
    }
    platform.pixelScale = scale;
    platform.libraryFramebufferSized = glfwSetFramebufferSizeCallback(window, FramebufferSized);
    platform.libraryContentScaled = glfwSetWindowContentScaleCallback(window, ContentScaled);
    // The library took the window's size in the screen's pixels for its picture's.
    if (opened > 1 && platform.libraryFramebufferSized) platform.libraryFramebufferSized(window, SCREEN_WIDTH, SCREEN_HEIGHT);
}

int PixelScale(void)
{
    return platform.pixelScale > 0 ? platform.pixelScale : 1;
}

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
        const float width = (float)(GetScreenWidth() * PixelScale());       // in the screen's pixels
        const float height = (float)(GetScreenHeight() * PixelScale());
        if (position.x < (float)(x + mode->width) && position.x + width > (float)x &&
            position.y < (float)(y + mode->height) && position.y + height > (float)y) return true;
    }
    return false;
}

Vector2 FollowWindowPosition(void)
{
    platform.reports = FilterFrom(OpeningWindowPosition());
    platform.libraryWindowMoved = glfwSetWindowPosCallback(CurrentGlfwWindow(), WindowMoved);
    platform.libraryWindowIconified = glfwSetWindowIconifyCallback(CurrentGlfwWindow(), WindowIconified);
#if defined(_WIN32)
    WatchModalLoops(CurrentGlfwWindow());
#endif
    return platform.reports.shown;
}

Vector2 TakeReportedWindowPosition(void)
{
    return UpdateShownPosition(&platform.reports, GetTime(), OnAMonitor);
}

void RequestWindowPosition(int x, int y)
{
    glfwSetWindowPos(CurrentGlfwWindow(), x, y);
}

#if !defined(_WIN32)
// Started from a terminal, the person reads the library's log there; started from the desktop's
// menu, the desktop keeps it (in the journal, where the desktop is run by systemd).
void TellWindowNotOpened(void)
{
}
#endif
