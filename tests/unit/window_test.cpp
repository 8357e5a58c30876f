// Steering the window with the keys and measuring its motion from frame to frame.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "raylib_double.h"
#include "shell.h"

namespace
{
    TEST(MeasureWindowDelta, ReportsTheMoveSinceTheLastMeasurementFrameByFrame)
    {
        raylibDouble::Reset();
        raylibDouble::windowPosition = { 100.0f, 50.0f };
        previousWindowPosition = raylibDouble::windowPosition;

        struct Frame { Vector2 position, delta; const char *what; };
        const Frame frames[] = {
            { { 100.0f, 50.0f }, { 0.0f, 0.0f }, "still" },
            { { 103.0f, 50.0f }, { 3.0f, 0.0f }, "one step right" },
            { { 103.0f, 50.0f }, { 0.0f, 0.0f }, "still again: the last move is not counted twice" },
            { { 100.0f, 52.0f }, { -3.0f, 2.0f }, "left and down" },
            { { -1820.0f, 3052.0f }, { -1920.0f, 3000.0f }, "a jump off the desktop" },
            { { 16777216.0f, 0.0f }, { 16779036.0f, -3052.0f }, "far away: single precision, as the blocks use it" },
        };
        for (const Frame &frame : frames)
        {
            raylibDouble::windowPosition = frame.position;

            const Vector2 delta = MeasureWindowDelta();

            EXPECT_EQ(delta.x, frame.delta.x) << frame.what;
            EXPECT_EQ(delta.y, frame.delta.y) << frame.what;
            EXPECT_EQ(windowDelta.x, frame.delta.x) << frame.what;
            EXPECT_EQ(windowDelta.y, frame.delta.y) << frame.what;
            EXPECT_EQ(previousWindowPosition.x, frame.position.x) << frame.what;
            EXPECT_EQ(previousWindowPosition.y, frame.position.y) << frame.what;
        }
        EXPECT_EQ(raylibDouble::CallsStartingWith("GetWindowPosition").size(), std::size(frames))
            << "one read of the position per measurement";
    }
}

namespace
{
    using Calls = std::vector<std::string>;

    TEST(SteerWindow, EachHeldRowMovesTheWindowOnceAndTheFrameMeasuresTheSum)
    {
        struct Case
        {
            const char *name;
            std::set<int> keys;
            Calls moves;        // from (100, 50)
            Vector2 delta;
        };
        const Case cases[] = {
            { "Right alone", { KEY_RIGHT }, { "SetWindowPosition(103, 50)" }, { 3.0f, 0.0f } },
            { "D alone", { KEY_D }, { "SetWindowPosition(103, 50)" }, { 3.0f, 0.0f } },
            { "Left", { KEY_LEFT }, { "SetWindowPosition(97, 50)" }, { -3.0f, 0.0f } },
            { "W goes up", { KEY_W }, { "SetWindowPosition(100, 48)" }, { 0.0f, -2.0f } },
            { "Down", { KEY_DOWN }, { "SetWindowPosition(100, 52)" }, { 0.0f, 2.0f } },
            { "D with A: two moves that cancel", { KEY_D, KEY_A },
                { "SetWindowPosition(103, 50)", "SetWindowPosition(100, 50)" }, { 0.0f, 0.0f } },
            { "Right with Down: diagonal", { KEY_RIGHT, KEY_DOWN },
                { "SetWindowPosition(103, 50)", "SetWindowPosition(103, 52)" }, { 3.0f, 2.0f } },
            { "D with Right: one row counts once", { KEY_D, KEY_RIGHT }, { "SetWindowPosition(103, 50)" }, { 3.0f, 0.0f } },
            { "Up with S and A", { KEY_UP, KEY_S, KEY_A },
                { "SetWindowPosition(97, 50)", "SetWindowPosition(97, 48)", "SetWindowPosition(97, 50)" },
                { -3.0f, 0.0f } },
            { "all eight", { KEY_D, KEY_RIGHT, KEY_A, KEY_LEFT, KEY_W, KEY_UP, KEY_S, KEY_DOWN },
                { "SetWindowPosition(103, 50)", "SetWindowPosition(100, 50)", "SetWindowPosition(100, 48)",
                  "SetWindowPosition(100, 50)" }, { 0.0f, 0.0f } },
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            raylibDouble::Reset();
            raylibDouble::windowPosition = { 100.0f, 50.0f };
            previousWindowPosition = raylibDouble::windowPosition;
            raylibDouble::keysDown = c.keys;

            SteerWindow();
            const Vector2 delta = MeasureWindowDelta();

            EXPECT_EQ(raylibDouble::CallsStartingWith("SetWindowPosition"), c.moves);
            EXPECT_EQ(raylibDouble::CallsStartingWith("GetWindowPosition").size(), c.moves.size() + 1)
                << "each move reads the position afresh";
            EXPECT_EQ(delta.x, c.delta.x);
            EXPECT_EQ(delta.y, c.delta.y);
        }
    }

    TEST(SteerWindow, NoOtherKeyMovesTheWindow)
    {
        const std::set<int> steering = { KEY_D, KEY_RIGHT, KEY_A, KEY_LEFT, KEY_W, KEY_UP, KEY_S, KEY_DOWN };
        for (int key = 0; key <= KEY_KB_MENU; key++)
        {
            if (steering.count(key)) continue;
            raylibDouble::Reset();
            raylibDouble::keysDown = { key };

            SteerWindow();

            EXPECT_EQ(raylibDouble::calls, Calls{}) << "key code " << key;
        }
    }

    TEST(SteerWindow, TakesTheWindowOffTheDesktopWithoutHoldingItBack)
    {
        raylibDouble::Reset();
        raylibDouble::windowPosition = { -700.0f, -1.0f };
        raylibDouble::keysDown = { KEY_LEFT, KEY_UP };

        SteerWindow();

        EXPECT_EQ(raylibDouble::CallsStartingWith("SetWindowPosition"),
            (Calls{ "SetWindowPosition(-703, -1)", "SetWindowPosition(-703, -3)" }));
    }
}
