/*
 * Stands in for the raylib, rlgl and GLFW functions the program calls: it opens no window, but
 * writes each recorded call down as text and keeps a simulated window, monitors, clock and random
 * numbers. All of it is global state that a test sets after Reset() and reads after, or during, a
 * run. Requests and the test's own acts change the simulated window at once or queue events;
 * EndDrawing() runs the test's hooks, moves the clock on and then polls, which hands due events to
 * the handlers installed at that time. The window's true place and the library's record of it are
 * kept apart, so the two can disagree until a report arrives.
 */
#include "raylib_double.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "rlgl.h"
#include "shell.h"

namespace raylibDouble
{
    // In the order they were made, with their arguments as text; tests compare these strings
    // exactly, so a change to a format below changes what they must expect.
    std::vector<std::string> calls;
    // Turns off the text only: the calls still have their effects and counters still count.
    bool recording;
    // Handed out by GetRandomValue() before any generated number, front first.
    std::deque<int> randomScript;
    int screenWidth;
    int screenHeight;
    std::set<int> keysDown;
    bool windowOpens;
    int framesBeforeClose;
    std::function<void()> onEndDrawing;
    // Run by both ways of presenting a frame, EndDrawing() and SwapScreenBuffer(); onEndDrawing is
    // run by the first only.
    std::function<void()> onSwapScreenBuffer;
    std::function<void()> onWindowMoved;
    std::function<void()> onPollEvents;
    // Counts each BeginDrawing() made while an earlier frame has not been presented.
    int framesInsideFrames;
    int rectanglesDrawn;
    WindowingSystem windowing;
    Place askedToOpenAt;
    // What the library believes, changed by its move handler and its own SetWindowPosition();
    // windowing.position is where the window really is.
    Place libraryWindowPosition;
    double seconds;
    bool libraryMinimized;
    std::vector<Monitor> monitors;
    bool drawsOffscreen;
    // The window in the screen's pixels, unlike screenWidth and screenHeight, which are the size
    // the library takes itself to draw at.
    Place windowSize;

    static std::uint64_t randomState;
    static bool windowReady;
    struct Scheduled
    {
        double at;
        std::function<void()> what;
    };
    static std::vector<Scheduled> scheduled;    // what the desktop will do, in no particular order

    // GLFW's side: the one window, its handlers, and the last position it reported.
    static GLFWwindow *const theWindow = (GLFWwindow *)&windowing;
    // One slot for each kind of event, as in GLFW: a new handler displaces the old, and the setter
    // returns the old one so that it can be called on or put back.
    static GLFWwindowposfun positionHandler;
    static GLFWwindowiconifyfun iconifyHandler;
    static GLFWframebuffersizefun framebufferHandler;
#if !defined(__EMSCRIPTEN__)    // the browser's GLFW has no scales: the page scales the toy itself
    static GLFWwindowcontentscalefun contentScaleHandler;
#endif
    // Kept apart from windowing.position because a report may name a place the window is not at,
    // or may still be on its way.
    static Place glfwReportedPosition;
    struct PendingEvent
    {
        enum Kind { MOVE, REPORT_ONLY, MINIMIZED, RESTORED, SCALED } kind;  // REPORT_ONLY: a place the window is not at
        // The poll that brings this to 0 tells the event, if none ahead of it is still waiting.
        int pollsLeft;
        Place position;
        float scale = 1.0f;
    };
    // Strictly first in, first out: an event with 3 polls left holds back one behind it that is
    // due after 1.
    static std::deque<PendingEvent> events;     // what the windowing system will tell GLFW, in order
    static int framesOpen;                      // begun and not yet presented

    void SeedRandom(std::uint64_t seed)
    {
        randomState = seed;
    }

    // Must come before each run and before the test's own settings, which it would wipe out.
    // Afterwards the window can open, but framesBeforeClose is 0, so a program that asks
    // WindowShouldClose() first draws no frame until the test allows some.
    void Reset(void)
    {
        calls.clear();
        recording = true;
        randomScript.clear();
        // Set before the lines that copy its position, so that the place asked for, the library's
        // record and GLFW's last report all start at (100, 50). The limits are wide enough to
        // leave ordinary moves as they are.
        windowing = WindowingSystem{ { 100, 50 }, false, { -1000000, -1000000 }, { 1000000, 1000000 }, 0, 0,
                                     Platform::X11 };
        askedToOpenAt = windowing.position;
        libraryWindowPosition = askedToOpenAt;
        seconds = 0.0;
        scheduled.clear();
        positionHandler = nullptr;
        iconifyHandler = nullptr;
        framebufferHandler = nullptr;
#if !defined(__EMSCRIPTEN__)
        contentScaleHandler = nullptr;
#endif
        windowSize = { 0, 0 };
        libraryMinimized = false;
        monitors = { { { 0, 0 }, 1920, 1080 } };
        drawsOffscreen = true;
        glfwReportedPosition = windowing.position;
        events.clear();
        screenWidth = 700;
        screenHeight = 300;
        keysDown.clear();
        windowOpens = true;
        framesBeforeClose = 0;
        onEndDrawing = nullptr;
        onSwapScreenBuffer = nullptr;
        onWindowMoved = nullptr;
        onPollEvents = nullptr;
        framesInsideFrames = 0;
        rectanglesDrawn = 0;
        framesOpen = 0;
        windowReady = false;
        // The same seed each time, so a test's numbers don't depend on the tests run before it.
        SeedRandom(1);
    }

    // GLFW calls the position handler only for a position it has not reported before. On
    // Windows the window's procedure hears of every move after GLFW.
    static void Report(Place position)
    {
        if (position != glfwReportedPosition)
        {
            // Noted before the handler is called, so that a handler which moves the window to this
            // same place is not called again for it.
            glfwReportedPosition = position;
            if (positionHandler) positionHandler(theWindow, position.x, position.y);
        }
        // Runs even if the position was reported before and the GLFW handler was skipped.
        if (windowing.platform != Platform::X11 && onWindowMoved) onWindowMoved();
    }

    // Skips the queue: the handlers have run by the time this returns, whatever events are still
    // waiting.
    void MoveWindowAtOnce(Place to)
    {
        windowing.position = to;
        Report(to);
    }

    static void Tell(const PendingEvent &event)
    {
        switch (event.kind)
        {
        case PendingEvent::MOVE:
            // Moved before it is reported, so that a handler asking for the position gets the new
            // one.
            windowing.position = event.position;
            Report(event.position);
            break;
        case PendingEvent::REPORT_ONLY:
            // windowing.position stays as it is: here GLFW's report and the window's true place
            // part ways.
            Report(event.position);
            break;
        case PendingEvent::MINIMIZED:
        case PendingEvent::RESTORED:
            if (iconifyHandler) iconifyHandler(theWindow, event.kind == PendingEvent::MINIMIZED);
            break;
        case PendingEvent::SCALED:
#if !defined(__EMSCRIPTEN__)
            if (contentScaleHandler) contentScaleHandler(theWindow, event.scale, event.scale);
#endif
            break;
        }
    }

    static void PollEvents(void)
    {
        // Every queued event ages at each poll, not just the front one, so delays run side by side
        // and don't add up.
        for (auto &event : events) event.pollsLeft--;
        while (!events.empty() && events.front().pollsLeft <= 0)
        {
            // Copied and taken off the queue first, since a handler may queue events of its own.
            // Those have at least one poll left and were not aged above, so they wait for the next
            // poll.
            const PendingEvent event = events.front();
            events.pop_front();
            Tell(event);
        }
        // After the events, so the hook sees what the handlers have made of them.
        if (onPollEvents) onPollEvents();
    }

    // The time is on the double's clock, not a span from now. Nothing runs here, even if the time
    // has passed: it waits for the next AdvanceClock().
    void At(double at, std::function<void()> what)
    {
        scheduled.push_back({ at, std::move(what) });
    }

    void AdvanceClock(double by)
    {
        // The clock jumps the whole way before anything runs. Going from 0 to 1.0, things due at
        // 0.8 and 0.3 both read 1.0 from GetTime(), and they run in the order they were scheduled,
        // 0.8 first if it was added first.
        seconds += by;
        for (size_t k = 0; k < scheduled.size();)
        {
            if (scheduled[k].at > seconds)
            {
                k++;
                continue;
            }
            // Taken out of the list before it is called, because it may schedule more and so make
            // the vector move its elements. The index stays put, as the next entry has slid into
            // this slot.
            const std::function<void()> what = std::move(scheduled[k].what);
            scheduled.erase(scheduled.begin() + (long)k);
            what();
        }
    }

    void MoveWindowByHand(int x, int y)
    {
        // The window is there at once, but its handler hears of it at the next poll; until then
        // glfwGetWindowPos() gives the new place and GetWindowPosition() the old.
        windowing.position = { x, y };
        events.push_back({ PendingEvent::MOVE, 1, { x, y } });
    }

    void MinimizeWindow(void)
    {
        // Queued ahead of the minimizing itself, so the handler is given the parked place while
        // the library does not yet count the window as minimized.
        if (windowing.platform != Platform::X11) events.push_back({ PendingEvent::REPORT_ONLY, 1, PARKED });
        events.push_back({ PendingEvent::MINIMIZED, 1, {} });
    }

    void RestoreWindow(Place to)
    {
        // On X11 and Windows the true place is told before the restoring. On Wine a passing place
        // comes first, then the restoring, and the true place only RESTORE_REPORT_POLLS polls
        // later, so a program that trusts the first report would take the window to be elsewhere.
        switch (windowing.platform)
        {
        case Platform::X11:
        case Platform::Windows:
            events.push_back({ PendingEvent::MOVE, 1, to });
            events.push_back({ PendingEvent::RESTORED, 1, {} });
            break;
        case Platform::Wine:
            events.push_back({ PendingEvent::REPORT_ONLY, 1, WINE_RESTORING });
            events.push_back({ PendingEvent::RESTORED, 1, {} });
            events.push_back({ PendingEvent::MOVE, 1 + RESTORE_REPORT_POLLS, to });
            break;
        }
    }

    // Only tells the handler: it neither changes the monitors' scales nor resizes the window,
    // which is left to whoever handles it.
    void TellContentScale(float scale)
    {
        events.push_back({ PendingEvent::SCALED, 1, {}, scale });
    }

    // raylib's: it keeps a framebuffer's new size as the client size, unless it is 0 (minimized).
    static void LibraryFramebufferSized(GLFWwindow *, int width, int height)
    {
        if (width == 0 || height == 0) return;
        screenWidth = width;
        screenHeight = height;
    }

    static void LibraryWindowMoved(GLFWwindow *, int x, int y)
    {
        libraryWindowPosition = { x, y };
    }

    static void LibraryWindowIconified(GLFWwindow *, int iconified)
    {
        libraryMinimized = iconified == GLFW_TRUE;
    }

    std::vector<std::string> CallsStartingWith(const std::string &prefix)
    {
        std::vector<std::string> found;
        for (const std::string &call : calls)
        {
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        }
        return found;
    }

    // Reads the draws back from the recorded text, so draws made with recording off are not among
    // them.
    std::vector<RandomDraw> RandomDraws(void)
    {
        std::vector<RandomDraw> draws;
        for (const std::string &call : CallsStartingWith("GetRandomValue("))
        {
            RandomDraw draw{};
            // Has to match the format that GetRandomValue() records with; a field that fails to
            // parse stays 0.
            std::sscanf(call.c_str(), "GetRandomValue(%d, %d) = %d", &draw.min, &draw.max, &draw.value);
            draws.push_back(draw);
        }
        return draws;
    }

    std::ostream &operator<<(std::ostream &out, const RandomDraw &draw)
    {
        return out << "GetRandomValue(" << draw.min << ", " << draw.max << ") = " << draw.value;
    }

    std::ostream &operator<<(std::ostream &out, const Place &place)
    {
        return out << "(" << place.x << ", " << place.y << ")";
    }

    // splitmix64: small, fast and the same everywhere, so pinned results stay pinned
    static std::uint64_t NextRandom(void)
    {
        std::uint64_t z = (randomState += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // Declared apart from the definition, where GCC does not take the attribute; with it the
    // compiler checks the arguments against the format.
    static void Record(const char *format, ...) __attribute__((format(printf, 1, 2)));
    static void Record(const char *format, ...)
    {
        if (!recording) return;
        // Longer calls are cut to 127 characters, and a test would then see the cut text.
        char text[128];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        calls.emplace_back(text);
    }
}

using namespace raylibDouble;

void InitWindow(int width, int height, const char *title)
{
    Record("InitWindow(%d, %d, %s)", width, height, title);
    // With windowOpens false the call is still recorded, but no handler is installed and no size
    // is taken on.
    windowReady = windowOpens;
    if (windowReady)
    {
        // The library's own handlers go in here, as the ones a program finds, and gets back from
        // the setters, when it installs its own after opening the window.
        positionHandler = LibraryWindowMoved;
        iconifyHandler = LibraryWindowIconified;
        framebufferHandler = LibraryFramebufferSized;
        // The library takes the place it asked for as the window's, which a test can make differ
        // from windowing.position.
        libraryWindowPosition = askedToOpenAt;
        windowSize = { width, height };
        screenWidth = width;
        screenHeight = height;
    }
}

bool IsWindowReady(void)
{
    return windowReady;
}

bool IsWindowMinimized(void)
{
    return libraryMinimized;
}

void CloseWindow(void)
{
    Record("CloseWindow()");
    windowReady = false;
}

bool WindowShouldClose(void)
{
    // Each call that returns false uses up one frame: with 4 the loop runs four times and the
    // fifth call ends it. Without an open window the answer is true and nothing is counted.
    if (!windowReady || framesBeforeClose <= 0) return true;
    framesBeforeClose--;
    return false;
}

void SetExitKey(int key)
{
    Record("SetExitKey(%d)", key);
}

void SetTargetFPS(int fps)
{
    Record("SetTargetFPS(%d)", fps);
}

void BeginDrawing(void)
{
    Record("BeginDrawing()");
    if (framesOpen > 0) framesInsideFrames++;
    framesOpen++;
}

void EndDrawing(void)
{
    Record("EndDrawing()");
    // The frame counts as presented before the hooks run, so a hook that draws a frame of its own
    // is not counted as a frame inside a frame.
    framesOpen--;
    if (onSwapScreenBuffer) onSwapScreenBuffer();
    if (onEndDrawing) onEndDrawing();
    AdvanceClock(FRAME_TIME);        // one frame at the rate the library holds
    // Last, so that events queued by the hooks or by things the clock set off are told before the
    // next frame.
    PollEvents();
}

void rlDrawRenderBatchActive(void)
{
    Record("rlDrawRenderBatchActive()");
}

void SwapScreenBuffer(void)
{
    Record("SwapScreenBuffer()");
    // Presents the frame as EndDrawing() does, but moves no clock and polls no events, so nothing
    // queued is told by it.
    framesOpen--;
    if (onSwapScreenBuffer) onSwapScreenBuffer();
}

RenderTexture2D LoadRenderTexture(int width, int height)
{
    Record("LoadRenderTexture(%d, %d)", width, height);
    RenderTexture2D target{};
    // The same id at each call, so tests can name it in the calls they expect; two render textures
    // can't be told apart by it.
    target.id = RENDER_TEXTURE_ID;
    target.texture.width = width;
    target.texture.height = height;
    return target;
}

void BeginTextureMode(RenderTexture2D target)
{
    Record("BeginTextureMode(%u)", target.id);
}

void EndTextureMode(void)
{
    Record("EndTextureMode()");
}

void rlBindFramebuffer(unsigned int target, unsigned int framebuffer)
{
    // A target that is neither of the two shows as "?" in the record.
    Record("rlBindFramebuffer(%s, %u)", target == RL_READ_FRAMEBUFFER ? "read" : target == RL_DRAW_FRAMEBUFFER ? "draw" : "?",
           framebuffer);
}

void rlBlitFramebuffer(int srcX, int srcY, int srcWidth, int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight,
                       int bufferMask)
{
    Record("rlBlitFramebuffer(%d, %d, %d, %d -> %d, %d, %d, %d, %#x)", srcX, srcY, srcWidth, srcHeight, dstX, dstY,
           dstWidth, dstHeight, (unsigned int)bufferMask);
}

void ClearBackground(Color color)
{
    Record("ClearBackground(%d %d %d %d)", color.r, color.g, color.b, color.a);
}

void DrawRectangle(int posX, int posY, int width, int height, Color color)
{
    // Counted apart from the record, so it holds with recording off.
    rectanglesDrawn++;
    Record("DrawRectangle(%d, %d, %d, %d, %d %d %d %d)", posX, posY, width, height, color.r, color.g, color.b, color.a);
}

int GetScreenWidth(void)
{
    Record("GetScreenWidth()");
    return screenWidth;
}

int GetScreenHeight(void)
{
    Record("GetScreenHeight()");
    return screenHeight;
}

Vector2 GetWindowPosition(void)
{
    Record("GetWindowPosition()");
    // The library's record, not the true place, and no round trip is counted; glfwGetWindowPos()
    // below does the opposite on both.
    return Vector2{ (float)libraryWindowPosition.x, (float)libraryWindowPosition.y };
}

void WaitTime(double span)
{
    Record("WaitTime(%g)", span);
    // Time passes and scheduled things run, but no events are polled: a move made meanwhile is not
    // told by waiting.
    AdvanceClock(span);
}

GLFWwindow *glfwGetCurrentContext(void)
{
    return windowReady ? theWindow : nullptr;
}

void glfwGetWindowPos(GLFWwindow *window, int *x, int *y)
{
    Record("glfwGetWindowPos()");
    // For another handle, null included, x and y are left unwritten.
    if (window != theWindow) return;
    windowing.roundTrips++;
    *x = windowing.position.x;
    *y = windowing.position.y;
}

// raylib's: it keeps the place it asks for as its record of the window's.
void SetWindowPosition(int x, int y)
{
    Record("SetWindowPosition(%d, %d)", x, y);
    // Set before the request is made. A refused move leaves this at the place asked for; a
    // corrected one is put right only by a report that reaches the library's handler.
    libraryWindowPosition = { x, y };
    glfwSetWindowPos(theWindow, x, y);
}

void glfwSetWindowPos(GLFWwindow *window, int x, int y)
{
    Record("glfwSetWindowPos(%d, %d)", x, y);
    if (window != theWindow) return;
    windowing.roundTrips++;     // X11: GLFW first asks whether the window is shown
    // The request is dropped without a report, though its round trip has been counted.
    if (windowing.refuses) return;
    // Held within the allowed places, as a desktop may do: with allowedMin.y at 30, a request for
    // y = 10 is carried out at 30, and 30 is what gets reported.
    const Place carriedOut = { std::clamp(x, windowing.allowedMin.x, windowing.allowedMax.x),
                               std::clamp(y, windowing.allowedMin.y, windowing.allowedMax.y) };
    // With no delay the handler runs inside this call. With one, even the true position stays as
    // it was until the event is told.
    if (windowing.reportDelay == 0)
    {
        windowing.position = carriedOut;
        Report(carriedOut);
    }
    else events.push_back({ PendingEvent::MOVE, windowing.reportDelay, carriedOut });
}

GLFWwindowposfun glfwSetWindowPosCallback(GLFWwindow *window, GLFWwindowposfun callback)
{
    if (window != theWindow) return nullptr;
    GLFWwindowposfun previous = positionHandler;
    positionHandler = callback;
    return previous;
}

GLFWwindowiconifyfun glfwSetWindowIconifyCallback(GLFWwindow *window, GLFWwindowiconifyfun callback)
{
    if (window != theWindow) return nullptr;
    GLFWwindowiconifyfun previous = iconifyHandler;
    iconifyHandler = callback;
    return previous;
}

// A monitor is its index in the double's list, as a handle.
GLFWmonitor **glfwGetMonitors(int *count)
{
    // One array for all calls, overwritten by the next, and room for eight monitors; further ones
    // in the list are not returned.
    static GLFWmonitor *handles[8];
    *count = (int)std::min(monitors.size(), std::size(handles));
    // Counted from 1, so that the first monitor's handle is not null.
    for (int m = 0; m < *count; m++) handles[m] = (GLFWmonitor *)(std::uintptr_t)(m + 1);
    return handles;
}

static const Monitor *MonitorOf(GLFWmonitor *handle)
{
    const std::uintptr_t m = (std::uintptr_t)handle;
    // Null and numbers past the end give no monitor: with two in the list, handles 1 and 2 are
    // good and 3 is not, nor is a 2 kept from before the list shrank to one.
    return m >= 1 && m <= monitors.size() ? &monitors[m - 1] : nullptr;
}

void glfwGetMonitorPos(GLFWmonitor *handle, int *x, int *y)
{
    if (windowing.platform == Platform::X11) windowing.roundTrips++;    // the server is asked
    const Monitor *monitor = MonitorOf(handle);
    *x = monitor ? monitor->at.x : 0;
    *y = monitor ? monitor->at.y : 0;
}

const GLFWvidmode *glfwGetVideoMode(GLFWmonitor *handle)
{
    // Shared by all monitors: the next call that finds a mode overwrites what an earlier pointer
    // shows.
    static GLFWvidmode mode;
    if (windowing.platform == Platform::X11) windowing.roundTrips++;
    const Monitor *monitor = MonitorOf(handle);
    // A monitor with hasMode off lets a test try the null that GLFW may return here.
    if (!monitor || !monitor->hasMode) return nullptr;
    mode = GLFWvidmode{ monitor->width, monitor->height, 8, 8, 8, 60 };
    return &mode;
}

int glfwInit(void)
{
    // Fails together with InitWindow(): one switch stands for a machine where no window can be
    // had.
    return windowOpens ? GLFW_TRUE : GLFW_FALSE;
}

GLFWmonitor *glfwGetPrimaryMonitor(void)
{
    // The first in the list is the primary one, with the handle glfwGetMonitors() gives it.
    return monitors.empty() ? nullptr : (GLFWmonitor *)(std::uintptr_t)1;
}

#if !defined(__EMSCRIPTEN__)
void glfwGetMonitorContentScale(GLFWmonitor *handle, float *xscale, float *yscale)
{
    const Monitor *monitor = MonitorOf(handle);
    *xscale = *yscale = monitor ? monitor->scale : 1.0f;
}

void glfwGetMonitorWorkarea(GLFWmonitor *handle, int *x, int *y, int *width, int *height)
{
    // The work area is the whole monitor, with nothing taken off for panels; a handle without a
    // monitor gives an empty one.
    const Monitor *monitor = MonitorOf(handle);
    *x = monitor ? monitor->at.x : 0;
    *y = monitor ? monitor->at.y : 0;
    *width = monitor ? monitor->width : 0;
    *height = monitor ? monitor->height : 0;
}

// The context's: OpenGL 2.1, as the toy asks for, with framebuffer objects as an extension where
// the graphics have them.
int glfwGetWindowAttrib(GLFWwindow *, int attribute)
{
    // Answers 2.1 for the version and 0 for every other attribute.
    return attribute == GLFW_CONTEXT_VERSION_MAJOR ? 2 : attribute == GLFW_CONTEXT_VERSION_MINOR ? 1 : 0;
}

int glfwExtensionSupported(const char *extension)
{
    // Only this one extension name is ever answered with yes, and drawsOffscreen decides it.
    return drawsOffscreen && std::strcmp(extension, "GL_ARB_framebuffer_object") == 0 ? GLFW_TRUE : GLFW_FALSE;
}

#endif

GLFWframebuffersizefun glfwSetFramebufferSizeCallback(GLFWwindow *window, GLFWframebuffersizefun callback)
{
    // A handle other than the window's changes nothing, and null is returned.
    if (window != theWindow) return nullptr;
    GLFWframebuffersizefun previous = framebufferHandler;
    framebufferHandler = callback;
    return previous;
}

#if !defined(__EMSCRIPTEN__)
GLFWwindowcontentscalefun glfwSetWindowContentScaleCallback(GLFWwindow *window, GLFWwindowcontentscalefun callback)
{
    if (window != theWindow) return nullptr;
    GLFWwindowcontentscalefun previous = contentScaleHandler;
    contentScaleHandler = callback;
    return previous;
}
#endif

// Carried out at once, and its framebuffer's new size told at once, as on Windows.
void glfwSetWindowSize(GLFWwindow *window, int width, int height)
{
    Record("glfwSetWindowSize(%d, %d)", width, height);
    if (window != theWindow) return;
    // The size changes before the handler is told, and the position stays. screenWidth and
    // screenHeight follow only through the handler installed, so a program that replaces the
    // library's keeps them as they are.
    windowSize = { width, height };
    if (framebufferHandler) framebufferHandler(theWindow, width, height);
}

double GetTime(void)
{
    // The double's clock: it stands still except in AdvanceClock(), so results don't depend on how
    // fast the test runs.
    return seconds;
}

bool IsKeyDown(int key)
{
    return keysDown.count(key) != 0;
}

int GetRandomValue(int min, int max)
{
    int value;
    if (!randomScript.empty())
    {
        // Given as it is, without being held to min and max, so the script must fit the order and
        // the ranges of the draws.
        value = randomScript.front();
        randomScript.pop_front();
    }
    else
    {
        // Both ends are included: for 3 to 5 the remainder of a division by 3 is 0, 1 or 2, giving
        // 3, 4 or 5. max must not be below min; at min - 1 the divisor would be 0.
        value = min + (int)(NextRandom() % (std::uint64_t)(max - min + 1));
    }
    Record("GetRandomValue(%d, %d) = %d", min, max, value);
    return value;
}
