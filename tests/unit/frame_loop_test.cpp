// Start-up, the order of work in each frame, and shutdown, run through the real entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "blocks.h"
#include "raylib_double.h"
#include "shell.h"
#include "window_motion.h"

int TryumelMain(void);  // the program's main, renamed for this test by the build

namespace
{
    using Calls = std::vector<std::string>;

    // The window the toy opens, as the double records the call.
    const std::string OPENING = "InitWindow(" + std::to_string(SCREEN_WIDTH) + ", " + std::to_string(SCREEN_HEIGHT) +
        ", " + WINDOW_TITLE + ")";

    // The recorded calls from the first `from` onward, up to but not including the next `to`.
    Calls Between(const std::string &from, const std::string &to)
    {
        const Calls &calls = raylibDouble::calls;
        auto first = std::find(calls.begin(), calls.end(), from);
        auto last = std::find(first == calls.end() ? first : first + 1, calls.end(), to);
        return Calls(first, last);
    }

    auto StartsWith(const std::string &prefix)
    {
        return [prefix](const std::string &call) { return call.rfind(prefix, 0) == 0; };
    }

    TEST(FrameLoop, StartsUpThenRunsEachFrameInOrderAndClosesWithStatusZero)
    {
        raylibDouble::Reset();
        raylibDouble::framesBeforeClose = 2;

        const int status = TryumelMain();

        EXPECT_EQ(status, 0);
        const Calls &calls = raylibDouble::calls;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), OPENING);
        EXPECT_EQ(calls.back(), "CloseWindow()");

        // Before the blocks are placed: no exit key, 120 frames a second, the window's real position.
        const Calls startUp = Between(OPENING, "BeginDrawing()");
        const auto firstDraw = std::find_if(startUp.begin(), startUp.end(), StartsWith("GetRandomValue("));
        const Calls configuration(startUp.begin(), firstDraw);
        for (const char *call : { "SetExitKey(0)", "SetTargetFPS(120)", "glfwGetWindowPos()" })
        {
            EXPECT_NE(std::find(configuration.begin(), configuration.end(), call), configuration.end())
                << call << " should come after InitWindow and before the blocks are placed";
        }
        EXPECT_EQ(std::count_if(startUp.begin(), startUp.end(), StartsWith("GetRandomValue(")), 2 * BLOCK_COUNT);

        // Every frame: clear, read the size, steer (no key is held) and measure (from what the
        // windowing system reported: nothing to call), step (drawing at random only for the pair
        // pushes), draw the 25 blocks, present.
        Calls frame = { "BeginDrawing()", "ClearBackground(245 245 245 255)", "GetScreenWidth()",
            "GetScreenHeight()" };
        frame.insert(frame.end(), BLOCK_COUNT, "DrawRectangle(");
        frame.push_back("EndDrawing()");
        auto at = std::find(calls.begin(), calls.end(), "BeginDrawing()");
        for (int f = 0; f < 2; f++)
        {
            SCOPED_TRACE("frame " + std::to_string(f));
            const auto end = std::find(at, calls.end(), "EndDrawing()");
            ASSERT_NE(end, calls.end());
            const Calls raw(at, end + 1);
            const auto sizeRead = std::find(raw.begin(), raw.end(), "GetScreenHeight()");
            const auto firstDrawing = std::find_if(raw.begin(), raw.end(), StartsWith("DrawRectangle("));
            Calls seen;
            for (auto call = raw.begin(); call != raw.end(); ++call)
            {
                if (!StartsWith("GetRandomValue(10, 1000000)")(*call))
                {
                    seen.push_back(*call);
                    continue;
                }
                EXPECT_TRUE(call > sizeRead && call < firstDrawing) << "a push drawn outside the step: " << *call;
            }

            ASSERT_EQ(seen.size(), frame.size());
            for (size_t k = 0; k < frame.size(); k++)
            {
                EXPECT_TRUE(StartsWith(frame[k])(seen[k])) << "call " << k << ": expected " << frame[k] << ", got " << seen[k];
            }
            at = end + 1;
        }
        ASSERT_NE(at, calls.end());
        EXPECT_EQ(*at, "CloseWindow()");
    }

    TEST(FrameLoop, MeasuresNoMotionInTheFirstFrameAndThenWhatTheDesktopReported)
    {
        raylibDouble::Reset();
        raylibDouble::recording = false;
        raylibDouble::framesBeforeClose = 3;
        std::vector<Vector2> deltas;
        raylibDouble::onEndDrawing = [&deltas]()
        {
            deltas.push_back(LastWindowMotion().delta);
            // the user drags the window between frames; the library reports it while polling
            const raylibDouble::Place now = raylibDouble::windowing.position;
            raylibDouble::MoveWindowByHand(now.x + 7, now.y - 4);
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

    // On a windowing system that carries out and reports a move at once (Windows), each frame
    // steers, measures that very move and steps the blocks with it before drawing them.
    TEST(FrameLoop, SteersThenMeasuresThenStepsSoEachFrameDrawsItsOwnMove)
    {
        raylibDouble::Reset();
        raylibDouble::framesBeforeClose = 3;
        raylibDouble::keysDown = { KEY_RIGHT, KEY_DOWN };
        for (int i = 0; i < BLOCK_COUNT; i++)
        {
            raylibDouble::randomScript.push_back(0);    // x: resting on the left wall
            raylibDouble::randomScript.push_back(240);  // y: on the floor
            blockVelocity[i] = { 0.0f, 0.0f };
        }
        std::vector<Vector2> deltas;
        raylibDouble::onEndDrawing = [&deltas]() { deltas.push_back(LastWindowMotion().delta); };

        TryumelMain();

        ASSERT_EQ(deltas.size(), 3u);
        for (size_t f = 0; f < deltas.size(); f++)
        {
            EXPECT_EQ(deltas[f].x, 3.0f) << "frame " << f;
            EXPECT_EQ(deltas[f].y, 2.0f) << "frame " << f;
        }
        EXPECT_EQ(raylibDouble::windowing.position, (raylibDouble::Place{ 109, 56 }));
        // The wall moved 3 px right under the first block in the first frame: drawn shoved into
        // it, not where it rested, which is where blocks stepped before the measurement stay.
        const Calls draws = raylibDouble::CallsStartingWith("DrawRectangle(");
        ASSERT_FALSE(draws.empty());
        EXPECT_TRUE(StartsWith("DrawRectangle(-2, ")(draws.front())) << draws.front();
    }

    TEST(FrameLoop, StepsTheBlocksInTheClientAreaSoOnesRestingInTheCornerStayThere)
    {
        raylibDouble::Reset();
        raylibDouble::framesBeforeClose = 1;
        for (int i = 0; i < BLOCK_COUNT; i++)
        {
            raylibDouble::randomScript.push_back(640);  // x: right edge on the right wall
            raylibDouble::randomScript.push_back(240);  // y: bottom on the floor
            blockVelocity[i] = { 0.0f, 0.0f };          // as at the start of a run
        }

        TryumelMain();

        // Width and height swapped, the right wall would stand at 300 and throw them far left.
        const Calls draws = raylibDouble::CallsStartingWith("DrawRectangle(");
        ASSERT_EQ(draws.size(), (size_t)BLOCK_COUNT);
        EXPECT_EQ(draws.front(), "DrawRectangle(640, 240, 60, 60, 127 106 79 255)");
    }

    // Two frames of the program's own loop on Windows, and between them a modal loop that holds
    // the thread for `held` seconds, begun in the first frame's event poll, with its `events`.
    static void HoldInAModalLoopAfterTheFirstOfTwoFrames(double held, std::vector<raylibDouble::ModalEvent> events = {})
    {
        raylibDouble::Reset();
        raylibDouble::windowing.platform = raylibDouble::Platform::Windows;
        raylibDouble::framesBeforeClose = 2;
        raylibDouble::onEndDrawing = [held, events]()
        {
            if (raylibDouble::CallsStartingWith("EndDrawing()").size() == 1) raylibDouble::HoldInModalLoop(held, events);
        };
    }

    // Windows holds the thread in a modal loop, inside the event poll at the end of a frame, while
    // the title bar is dragged. The frames run from it present their picture and return to the
    // loop: they neither poll, which would take the loop's own messages, nor wait out the frame,
    // which the loop's timer paces. The program's own loop goes on after it, once a frame.
    TEST(FrameLoop, InAModalLoopFramesPresentWithoutPollingAtTheRateHeldAndTheLoopGoesOnAfter)
    {
        HoldInAModalLoopAfterTheFirstOfTwoFrames(0.03);
        std::vector<double> presented;     // s, the double's clock
        raylibDouble::onSwapScreenBuffer = [&presented]() { presented.push_back(raylibDouble::seconds); };

        TryumelMain();

        EXPECT_EQ(raylibDouble::modalLoopsRun, 1);
        Calls drawing = { "BeginDrawing()", "ClearBackground(245 245 245 255)", "GetScreenWidth()", "GetScreenHeight()" };
        drawing.insert(drawing.end(), BLOCK_COUNT, "DrawRectangle(");
        Calls expected;
        for (int f = 0; f < 4; f++)     // at 0, 8.3, 16.7 and 25 ms into the loop
        {
            expected.insert(expected.end(), drawing.begin(), drawing.end());
            expected.insert(expected.end(), { "rlDrawRenderBatchActive()", "SwapScreenBuffer()" });
        }
        expected.insert(expected.end(), drawing.begin(), drawing.end());
        expected.push_back("EndDrawing()");
        const auto first = std::find(raylibDouble::calls.begin(), raylibDouble::calls.end(), "EndDrawing()");
        ASSERT_NE(first, raylibDouble::calls.end());
        Calls seen;
        std::copy_if(first + 1, raylibDouble::calls.end(), std::back_inserter(seen),
                     [](const std::string &call) { return !StartsWith("GetRandomValue(")(call) && !StartsWith("WaitTime(")(call); });
        ASSERT_GE(seen.size(), expected.size());
        for (size_t k = 0; k < expected.size(); k++)
        {
            EXPECT_TRUE(StartsWith(expected[k])(seen[k])) << "call " << k << ": expected " << expected[k] << ", got " << seen[k];
        }
        EXPECT_EQ(seen[expected.size()], "CloseWindow()");

        // The frames 1/120 s apart, give or take the millisecond in which Windows ends a wait; the
        // one after the loop, too.
        ASSERT_EQ(presented.size(), 6u);
        for (size_t f = 1; f < presented.size(); f++)
        {
            EXPECT_NEAR(presented[f] - presented[f - 1], FRAME_TIME, 0.001) << "between frames " << f - 1 << " and " << f;
        }
    }

    // On a slow machine a frame may take longer than its time to draw. The program's own loop
    // then runs them back to back; so must a modal loop, or dragging the window would halve the
    // frame rate just where the walls shove the blocks.
    TEST(FrameLoop, InAModalLoopFramesSlowerThanTheirTimeRunBackToBackAsOutsideIt)
    {
        constexpr double DRAWING = 0.0105;      // s a frame takes to draw: more than FRAME_TIME
        HoldInAModalLoopAfterTheFirstOfTwoFrames(0.1);
        std::vector<double> presented;     // s, the double's clock
        raylibDouble::onSwapScreenBuffer = [&presented]()
        {
            raylibDouble::seconds += DRAWING;
            presented.push_back(raylibDouble::seconds);
        };

        TryumelMain();

        // The first and the last two are the program's own loop's.
        ASSERT_GE(presented.size(), 3u + 8u);
        for (size_t f = 2; f < presented.size() - 2; f++)
        {
            EXPECT_NEAR(presented[f] - presented[f - 1], DRAWING, 0.001) << "between frames " << f - 1 << " and " << f;
        }
    }

    // The mouse may move the window more often than Windows' timer ticks, and Windows hands on
    // the timer's message only when no other message waits: the moves themselves must run the
    // frames due, or a quick drag would starve them just where the walls shove the blocks.
    TEST(FrameLoop, InAModalLoopADragWhoseMovesComeFasterThanTheTimerKeepsTheFramesGoing)
    {
        std::vector<raylibDouble::ModalEvent> drag;     // a pixel every 0.5 ms
        for (int move = 1; move <= 100; move++) drag.push_back({ 0.0005 * move, raylibDouble::Place{ 100 + move, 50 } });
        HoldInAModalLoopAfterTheFirstOfTwoFrames(0.045, drag);
        std::vector<double> presented;     // s, the double's clock
        raylibDouble::onSwapScreenBuffer = [&presented]()
        {
            raylibDouble::seconds += 0.001;     // a frame takes a millisecond to draw: a move waits after each
            presented.push_back(raylibDouble::seconds);
        };

        TryumelMain();

        EXPECT_EQ(raylibDouble::modalLoopsRun, 1);
        // The first and the last are the program's own loop's; 0.045 s in the loop is 6 frames.
        ASSERT_EQ(presented.size(), 1u + 6u + 1u);
        for (size_t f = 2; f < presented.size() - 1; f++)
        {
            EXPECT_NEAR(presented[f] - presented[f - 1], FRAME_TIME, 0.001) << "between frames " << f - 1 << " and " << f;
        }
    }

    TEST(FrameLoop, WithoutAWindowPlacesNothingRunsNothingClosesNothingAndFails)
    {
        raylibDouble::Reset();
        raylibDouble::windowOpens = false;
        raylibDouble::framesBeforeClose = 5;

        const int status = TryumelMain();

        EXPECT_EQ(status, 1);
        EXPECT_EQ(raylibDouble::calls, Calls{ OPENING });
    }
}
