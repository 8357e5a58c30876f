#include "raylib_double.h"

#include <cstdarg>
#include <cstdio>

namespace raylibDouble
{
    std::vector<std::string> calls;
    bool recording;
    std::deque<int> randomScript;
    Vector2 windowPosition;
    int screenWidth;
    int screenHeight;
    std::set<int> keysDown;
    bool windowOpens;
    int framesBeforeClose;
    std::function<void()> onEndDrawing;

    static std::uint64_t randomState;
    static bool windowReady;

    void SeedRandom(std::uint64_t seed)
    {
        randomState = seed;
    }

    void Reset(void)
    {
        calls.clear();
        recording = true;
        randomScript.clear();
        windowPosition = { 100.0f, 50.0f };
        screenWidth = 700;
        screenHeight = 300;
        keysDown.clear();
        windowOpens = true;
        framesBeforeClose = 0;
        onEndDrawing = nullptr;
        windowReady = false;
        SeedRandom(1);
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
    return windowPosition;
}

void SetWindowPosition(int x, int y)
{
    Record("SetWindowPosition(%d, %d)", x, y);
    windowPosition = { (float)x, (float)y };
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
