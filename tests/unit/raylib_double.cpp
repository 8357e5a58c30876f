#include "raylib_double.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace raylibDouble
{
    std::vector<std::string> calls;
    bool recording;
    std::deque<int> randomScript;
    int screenWidth;
    int screenHeight;
    std::set<int> keysDown;
    bool windowOpens;
    int framesBeforeClose;
    std::function<void()> onEndDrawing;
    WindowingSystem windowing;
    Place askedToOpenAt;
    Place libraryWindowPosition;
    double seconds;

    static std::uint64_t randomState;
    static bool windowReady;
    struct Scheduled
    {
        double at;
        std::function<void()> what;
    };
    static std::vector<Scheduled> scheduled;    // what the desktop will do, in no particular order

    // GLFW's side: the one window, its position handler, and the last position it reported.
    static GLFWwindow *const theWindow = (GLFWwindow *)&windowing;
    static GLFWwindowposfun positionHandler;
    static Place glfwReportedPosition;
    struct PendingReport
    {
        int pollsLeft;
        Place position;
    };
    static std::deque<PendingReport> reports;      // moves carried out, or to carry out, and report

    void SeedRandom(std::uint64_t seed)
    {
        randomState = seed;
    }

    void Reset(void)
    {
        calls.clear();
        recording = true;
        randomScript.clear();
        windowing = WindowingSystem{ { 100, 50 }, false, { -1000000, -1000000 }, { 1000000, 1000000 }, 0, 0 };
        askedToOpenAt = windowing.position;
        libraryWindowPosition = askedToOpenAt;
        seconds = 0.0;
        scheduled.clear();
        positionHandler = nullptr;
        glfwReportedPosition = windowing.position;
        reports.clear();
        screenWidth = 700;
        screenHeight = 300;
        keysDown.clear();
        windowOpens = true;
        framesBeforeClose = 0;
        onEndDrawing = nullptr;
        windowReady = false;
        SeedRandom(1);
    }

    // GLFW calls the position handler only for a position it has not reported before.
    static void Report(Place position)
    {
        windowing.position = position;
        if (position == glfwReportedPosition) return;
        glfwReportedPosition = position;
        if (positionHandler) positionHandler(theWindow, position.x, position.y);
    }

    static void PollEvents(void)
    {
        for (auto &report : reports) report.pollsLeft--;
        while (!reports.empty() && reports.front().pollsLeft <= 0)
        {
            const Place position = reports.front().position;
            reports.pop_front();
            Report(position);
        }
    }

    void At(double at, std::function<void()> what)
    {
        scheduled.push_back({ at, std::move(what) });
    }

    static void Advance(double by)
    {
        seconds += by;
        for (size_t k = 0; k < scheduled.size();)
        {
            if (scheduled[k].at > seconds)
            {
                k++;
                continue;
            }
            const std::function<void()> what = std::move(scheduled[k].what);
            scheduled.erase(scheduled.begin() + (long)k);
            what();
        }
    }

    void MoveWindowByHand(int x, int y)
    {
        windowing.position = { x, y };
        reports.push_back({ 1, { x, y } });
    }

    static void LibraryWindowMoved(GLFWwindow *, int x, int y)
    {
        libraryWindowPosition = { x, y };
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

    std::vector<RandomDraw> RandomDraws(void)
    {
        std::vector<RandomDraw> draws;
        for (const std::string &call : CallsStartingWith("GetRandomValue("))
        {
            RandomDraw draw{};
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

    static void Record(const char *format, ...) __attribute__((format(printf, 1, 2)));
    static void Record(const char *format, ...)
    {
        if (!recording) return;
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
    windowReady = windowOpens;
    if (windowReady)
    {
        positionHandler = LibraryWindowMoved;
        libraryWindowPosition = askedToOpenAt;
    }
}

bool IsWindowReady(void)
{
    return windowReady;
}

void CloseWindow(void)
{
    Record("CloseWindow()");
    windowReady = false;
}

bool WindowShouldClose(void)
{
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
}

void EndDrawing(void)
{
    Record("EndDrawing()");
    if (onEndDrawing) onEndDrawing();
    Advance(1.0 / 120.0);       // one frame at the rate the library holds
    PollEvents();
}

void ClearBackground(Color color)
{
    Record("ClearBackground(%d %d %d %d)", color.r, color.g, color.b, color.a);
}

void DrawRectangle(int posX, int posY, int width, int height, Color color)
{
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
    return Vector2{ (float)libraryWindowPosition.x, (float)libraryWindowPosition.y };
}

void WaitTime(double span)
{
    Record("WaitTime(%g)", span);
    Advance(span);
}

GLFWwindow *glfwGetCurrentContext(void)
{
    return windowReady ? theWindow : nullptr;
}

void glfwGetWindowPos(GLFWwindow *window, int *x, int *y)
{
    Record("glfwGetWindowPos()");
    if (window != theWindow) return;
    windowing.roundTrips++;
    *x = windowing.position.x;
    *y = windowing.position.y;
}

void glfwSetWindowPos(GLFWwindow *window, int x, int y)
{
    Record("glfwSetWindowPos(%d, %d)", x, y);
    if (window != theWindow) return;
    windowing.roundTrips++;     // X11: GLFW first asks whether the window is shown
    if (windowing.refuses) return;
    const Place carriedOut = { std::clamp(x, windowing.allowedMin.x, windowing.allowedMax.x),
                               std::clamp(y, windowing.allowedMin.y, windowing.allowedMax.y) };
    if (windowing.reportDelay == 0) Report(carriedOut);
    else reports.push_back({ windowing.reportDelay, carriedOut });
}

GLFWwindowposfun glfwSetWindowPosCallback(GLFWwindow *window, GLFWwindowposfun callback)
{
    if (window != theWindow) return nullptr;
    GLFWwindowposfun previous = positionHandler;
    positionHandler = callback;
    return previous;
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
        value = randomScript.front();
        randomScript.pop_front();
    }
    else
    {
        value = min + (int)(NextRandom() % (std::uint64_t)(max - min + 1));
    }
    Record("GetRandomValue(%d, %d) = %d", min, max, value);
    return value;
}
