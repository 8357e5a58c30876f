// Start-up, the order of work in each frame, and shutdown, run through the real entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blocks.h"
#include "raylib_double.h"
#include "shell.h"

int TryumelMain(void);  // the program's main, renamed for this test by the build

namespace
{
    using Calls = std::vector<std::string>;

    // The recorded calls from the first `from` onward, up to but not including the next `to`.
    Calls Between(const std::string &from, const std::string &to, size_t start = 0)
    {
        const Calls &calls = raylibDouble::calls;
        auto first = std::find(calls.begin() + (long)start, calls.end(), from);
        auto last = std::find(first == calls.end() ? first : first + 1, calls.end(), to);
        return Calls(first, last);
    }

    TEST(FrameLoop, StartsUpThenRunsEachFrameInOrderAndClosesWithStatusZero)
    {
        raylibDouble::Reset();
        raylibDouble::framesBeforeClose = 2;

        const int status = TryumelMain();

        EXPECT_EQ(status, 0);
        const Calls &calls = raylibDouble::calls;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "InitWindow(700, 300, Трюмель)");
        EXPECT_EQ(calls.back(), "CloseWindow()");

        // Before the blocks are placed: no exit key, 120 frames a second, the window's position.
        const Calls startUp = Between("InitWindow(700, 300, Трюмель)", "BeginDrawing()");
        auto firstDraw = std::find_if(startUp.begin(), startUp.end(),
            [](const std::string &call) { return call.rfind("GetRandomValue", 0) == 0; });
        const Calls configuration(startUp.begin(), firstDraw);
        for (const char *call : { "SetExitKey(0)", "SetTargetFPS(120)", "GetWindowPosition()" })
        {
            EXPECT_NE(std::find(configuration.begin(), configuration.end(), call), configuration.end())
                << call << " should come after InitWindow and before the blocks are placed";
        }
        EXPECT_EQ(std::count_if(startUp.begin(), startUp.end(),
            [](const std::string &call) { return call.rfind("GetRandomValue(", 0) == 0; }), 2 * BLOCK_COUNT);

        // Every frame: clear, read the size, (steer), measure, (step), draw the 25 blocks, present.
        Calls frame = { "BeginDrawing()", "ClearBackground(245 245 245 255)", "GetScreenWidth()",
            "GetScreenHeight()", "GetWindowPosition()" };
        frame.insert(frame.end(), BLOCK_COUNT, "DrawRectangle");
        frame.push_back("EndDrawing()");
        size_t at = std::find(calls.begin(), calls.end(), "BeginDrawing()") - calls.begin();
        for (int f = 0; f < 2; f++)
        {
            ASSERT_LE(at + frame.size(), calls.size()) << "frame " << f << " is cut short";
            for (size_t k = 0; k < frame.size(); k++)
            {
                EXPECT_EQ(calls[at + k].rfind(frame[k], 0), 0u)
                    << "frame " << f << ", call " << k << ": expected " << frame[k] << ", got " << calls[at + k];
            }
            at += frame.size();
        }
        EXPECT_EQ(calls[at], "CloseWindow()");
    }

    TEST(FrameLoop, MeasuresNoMotionInTheFirstFrameAndThenWhatTheDesktopReported)
    {
        raylibDouble::Reset();
        raylibDouble::recording = false;
        raylibDouble::framesBeforeClose = 3;
        std::vector<Vector2> deltas;
        raylibDouble::onEndDrawing = [&deltas]()
        {
            deltas.push_back(windowDelta);
            // the user drags the window between frames; the library reports it while polling
            raylibDouble::windowPosition.x += 7.0f;
            raylibDouble::windowPosition.y -= 4.0f;
        };

        TryumelMain();

        ASSERT_EQ(deltas.size(), 3u);
        EXPECT_EQ(deltas[0].x, 0.0f);
        EXPECT_EQ(deltas[0].y, 0.0f);
        for (size_t f = 1; f < deltas.size(); f++)
        {
            EXPECT_EQ(deltas[f].x, 7.0f) << "frame " << f;
            EXPECT_EQ(deltas[f].y, -4.0f) << "frame " << f;
        }
    }

    TEST(FrameLoop, WithoutAWindowPlacesNothingRunsNothingClosesNothingAndFails)
    {
        raylibDouble::Reset();
        raylibDouble::windowOpens = false;
        raylibDouble::framesBeforeClose = 5;

        const int status = TryumelMain();

        EXPECT_EQ(status, 1);
        EXPECT_EQ(raylibDouble::calls, Calls{ "InitWindow(700, 300, Трюмель)" });
    }
}
