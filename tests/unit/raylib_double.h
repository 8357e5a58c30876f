// A stand-in for the few raylib and GLFW calls the toy makes, so its modules run without a window.
//
// It records the calls that matter to the tests as text, e.g. "DrawRectangle(12, 240, 60, 60,
// 253 249 0 255)", answers GetRandomValue from a script (then from a fixed pseudo-random
// sequence), keeps a client size and set of held keys that tests set, and plays the windowing
// system that the window's position and size come from. Its library keeps the client size as
// raylib does: the size the window opened at, then whatever its framebuffer's handler is told.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "raylib.h"

namespace raylibDouble
{
    extern std::vector<std::string> calls;  // in call order, while recording
    extern bool recording;                  // off for long runs, where the record would only grow
    extern std::deque<int> randomScript;    // the next answers of GetRandomValue
    extern int screenWidth;
    extern int screenHeight;
    extern std::set<int> keysDown;
    extern bool windowOpens;                // whether InitWindow leaves a window ready
    extern int framesBeforeClose;           // WindowShouldClose answers false this many times
    extern std::function<void()> onEndDrawing;  // what the desktop does between frames, before the poll
    extern std::function<void()> onSwapScreenBuffer;   // as each frame is presented, by EndDrawing or alone

    // The windowing system behind GLFW. The window really stands at `position`. A request to move
    // it is refused, or carried out clamped to `allowed`, and reported `reportDelay` event polls
    // later (the library polls at the end of every frame): 0 reports it within the request, as
    // Windows does; 1 at the frame's poll, as an X11 window manager does; 2 a frame late. Like
    // GLFW, the report reaches the position handler only when it differs from the last one.
    struct Place
    {
        int x, y;
        bool operator==(const Place &) const = default;
    };
    std::ostream &operator<<(std::ostream &out, const Place &place);

    // Which windowing system it is: how it minimizes and restores a window, as each reports it to
    // GLFW, and whether asking it about a monitor waits for an answer (X11) or not (Windows).
    enum class Platform
    {
        X11,        // the window's state changes; no move is reported
        Windows,    // the parking place (-32000, -32000) is reported, then the state; on restore,
                    // the window's place, then the state
        Wine,       // as Windows, but on restore first a place off the monitor, then the state,
                    // and the real place RESTORE_REPORT_POLLS event polls later
    };
    constexpr int RESTORE_REPORT_POLLS = 20;
    constexpr Place PARKED = { -32000, -32000 };
    constexpr Place WINE_RESTORING = { 833, 1620 };

    struct WindowingSystem
    {
        Place position;
        bool refuses;
        Place allowedMin, allowedMax;
        int reportDelay;
        int roundTrips;         // calls that wait for the windowing system's answer
        Platform platform;
    };
    extern WindowingSystem windowing;
    extern Place askedToOpenAt;             // where the library asks for the window to open
    extern Place libraryWindowPosition;     // raylib's own record: that, then what its handler heard
    extern double seconds;                  // the double's clock: the program's waits and frames advance it
    extern bool libraryMinimized;           // raylib's own record, from its handler: it pauses while minimized
    struct Monitor
    {
        Place at;
        int width, height;      // its mode, and its work area too
        bool hasMode = true;    // GLFW may fail to read a monitor's video mode
        float scale = 1.0f;     // the desktop's scale for it: 2 at 200 %
    };
    extern std::vector<Monitor> monitors;
    extern bool drawsOffscreen;             // the graphics have framebuffer objects, as all but the oldest OpenGL 2.1 do

    // The desktop does `what` once the clock reaches `at` seconds, whether the program is waiting
    // for it then or drawing frames.
    void At(double at, std::function<void()> what);

    // The user or the desktop moves the window now; it is reported at the next event poll.
    void MoveWindowByHand(int x, int y);

    // The user minimizes the window, or restores it to `to`, now; the windowing system tells GLFW
    // at the next event poll, in its own way (windowing.platform).
    void MinimizeWindow(void);
    void RestoreWindow(Place to);

    // What the windowing system tells the window's procedure besides GLFW's handlers (Windows'
    // side of the shell stands on these): after every move reported on Windows, as WM_MOVE
    // reaches the window after GLFW has heard of it, and at the end of every event poll.
    extern std::function<void()> onWindowMoved;
    extern std::function<void()> onPollEvents;

    // The windowing system tells GLFW, at the next event poll, that the window's scale is now
    // `scale`, as Windows does once the window has been taken to a monitor of another scale.
    void TellContentScale(float scale);

    // The window's size in the screen's pixels, as the windowing system has it.
    extern Place windowSize;

    // Time passes: the program's waits and frames, or the windowing system's own work. What the
    // desktop was to do meanwhile (At) it does.
    void AdvanceClock(double by);
    // The windowing system moves the window to `to` and tells GLFW at once, as Windows does
    // while the mouse drags it.
    void MoveWindowAtOnce(Place to);

    // Frames begun while another was still being drawn: none, on one thread.
    extern int framesInsideFrames;
    // Rectangles drawn since Reset, recorded or not.
    extern int rectanglesDrawn;

    // ---- Windows' modal loops (windows_double.cpp, which plays Windows' side above the shell) ----
    //
    // Windows' modal loop, as a press on the title bar starts it: it begins at the next event poll
    // and holds the thread there for `held` s. At each of `events`' times (s after the loop began)
    // it moves the window `to` a place, as the mouse takes it there, or is busy for `busy` s with
    // something else. Meanwhile it does what Windows' loop does: tells the window it entered the
    // loop; hands on each move as it makes it, and, whenever no other message waits, its timer's
    // message every TIMER_TICK s; and at the end tells the window it left. The window's side is
    // the shell's own, as the toy's Windows side calls it: frames run until a message waits, and
    // Windows ends a wait on messages on a whole millisecond.
    struct ModalEvent
    {
        double at;
        std::optional<Place> to;
        double busy = 0.0;
    };
    constexpr double TIMER_TICK = 0.010;    // s: the shortest a Windows timer ticks at
    void HoldInModalLoop(double held, std::vector<ModalEvent> events = {});
    extern int modalLoopsRun;               // loops that have begun and ended since the first held after Reset

    // The id of the render texture LoadRenderTexture gives.
    constexpr unsigned int RENDER_TEXTURE_ID = 7;

    // Restores the defaults: a 700 x 300 window that opens at (100, 50), where it was asked to, and
    // closes at once, on one 1920 x 1080 monitor of a windowing system that carries out and
    // reports every move at once and minimizes as X11 does; no keys, an empty record and script,
    // and the fixed random sequence from its start.
    void Reset(void);

    // Restarts the fixed pseudo-random sequence that answers GetRandomValue once the script is spent.
    void SeedRandom(std::uint64_t seed);

    // The recorded calls whose text starts with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string &prefix);

    struct RandomDraw
    {
        int min, max, value;
        bool operator==(const RandomDraw &) const = default;
    };
    std::ostream &operator<<(std::ostream &out, const RandomDraw &draw);

    // The recorded GetRandomValue calls: range asked for and value given.
    std::vector<RandomDraw> RandomDraws(void);
}
