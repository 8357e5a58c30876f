// A stand-in for the few raylib calls the toy makes, so its modules run without a window.
//
// It records the calls that matter to the tests as text, e.g. "DrawRectangle(12, 240, 60, 60,
// 253 249 0 255)", answers GetRandomValue from a script (then from a fixed pseudo-random
// sequence), and keeps a window position, client size and set of held keys that tests set.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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
    extern Vector2 windowPosition;          // what GetWindowPosition reports; SetWindowPosition sets it
    extern int screenWidth;
    extern int screenHeight;
    extern std::set<int> keysDown;
    extern bool windowOpens;                // whether InitWindow leaves a window ready
    extern int framesBeforeClose;           // WindowShouldClose answers false this many times
    extern std::function<void()> onEndDrawing;  // what the desktop does between frames

    // Restores the defaults: a 700 x 300 window at (100, 50) that opens and closes at once,
    // no keys, an empty record and script, and the fixed random sequence from its start.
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
