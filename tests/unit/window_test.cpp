// Measuring the window's motion from frame to frame.
#include <gtest/gtest.h>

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
