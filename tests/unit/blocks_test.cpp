// Placement, palette and drawing of the blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "blocks.h"
#include "raylib_double.h"

namespace
{
    // The block arrays are globals that outlive a test, so the fixture puts them and the raylib
    // double back to a known state before each one.
    class BlocksTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            raylibDouble::Reset();
            for (int i = 0; i < BLOCK_COUNT; i++)
            {
                // Zeroed velocities matter to the placement test, which expects them still at zero
                // after PlaceBlocks.
                blockPosition[i] = { 0.0f, 0.0f };
                blockVelocity[i] = { 0.0f, 0.0f };
            }
        }
    };

    using Draw = raylibDouble::RandomDraw;

    TEST_F(BlocksTest, PlacementDrawsXThenYForEachBlockInOrderAndTakesThemAsTheyCome)
    {
        for (int i = 0; i < BLOCK_COUNT; i++)
        {
            // The double hands these out in order. Block 2 gets x = 598 and y = 18, so a swapped
            // pair or a shifted block would show up in the positions.
            raylibDouble::randomScript.push_back(600 - i);   // x of block i
            raylibDouble::randomScript.push_back(i * 9);     // y of block i
        }

        PlaceBlocks();

        std::vector<Draw> expected;
        for (int i = 0; i < BLOCK_COUNT; i++)
        {
            // A draw is its minimum, its maximum and the value returned. The maxima are the
            // window's size less a block's side: 700 - 60 = 640 and 300 - 60 = 240.
            expected.push_back({ 0, 640, 600 - i });
            expected.push_back({ 0, 240, i * 9 });
        }
        EXPECT_EQ(raylibDouble::RandomDraws(), expected);
        for (int i = 0; i < BLOCK_COUNT; i++)
        {
            EXPECT_EQ(blockPosition[i].x, (float)(600 - i)) << "block " << i;
            EXPECT_EQ(blockPosition[i].y, (float)(i * 9)) << "block " << i;
            EXPECT_EQ(blockVelocity[i].x, 0.0f) << "block " << i;
            EXPECT_EQ(blockVelocity[i].y, 0.0f) << "block " << i;
        }
    }

    TEST_F(BlocksTest, PlacementRangesKeepEveryBlockInsideTheClientArea)
    {
        struct Case { int width, height, maxX, maxY; };
        const Case cases[] = {
            { 700, 300, 640, 240 },     // the toy's window
            { 1920, 1080, 1860, 1020 },
            { 60, 60, 0, 0 },           // exactly one block fits
        };
        for (const Case &c : cases)
        {
            // Without a reset for each case the draws of the earlier ones would still be recorded,
            // and the count below would fail from the second case on.
            raylibDouble::Reset();
            raylibDouble::screenWidth = c.width;
            raylibDouble::screenHeight = c.height;

            PlaceBlocks();

            const std::vector<Draw> draws = raylibDouble::RandomDraws();
            // Asserted rather than expected, because the loop below indexes two draws for each
            // block and would run past the end of a shorter list.
            ASSERT_EQ(draws.size(), 2u * BLOCK_COUNT) << c.width << " x " << c.height;
            // The prefix matches both the width and the height call, so two in all means the size
            // is not read again for each block.
            EXPECT_EQ(raylibDouble::CallsStartingWith("GetScreen").size(), 2u) << "reads the size once";
            for (int i = 0; i < BLOCK_COUNT; i++)
            {
                // Draws alternate x and y, so block 3 owns entries 6 and 7.
                const Draw &x = draws[2 * (size_t)i];
                const Draw &y = draws[2 * (size_t)i + 1];
                EXPECT_EQ(x.min, 0) << x;
                EXPECT_EQ(x.max, c.maxX) << x;
                EXPECT_EQ(y.min, 0) << y;
                EXPECT_EQ(y.max, c.maxY) << y;
                EXPECT_GE(blockPosition[i].x, 0.0f);
                EXPECT_LE(blockPosition[i].x, (float)c.maxX);
                EXPECT_GE(blockPosition[i].y, 0.0f);
                EXPECT_LE(blockPosition[i].y, (float)c.maxY);
            }
        }
    }

    TEST_F(BlocksTest, ColoursFollowThePaletteAndRepeatItPastItsEnd)
    {
        // raylib's Color is a plain C struct without an equality operator, so the four channels
        // are compared by hand.
        auto same = [](Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
        for (int block = 0; block < BLOCK_COUNT; block++)
        {
            EXPECT_TRUE(same(BlockColor(block), blockPalette[block % PALETTE_SIZE])) << "block " << block;
        }
        // Every colour shows on the background, whole, and tells its blocks from every other's.
        for (int k = 0; k < PALETTE_SIZE; k++)
        {
            EXPECT_EQ(blockPalette[k].a, 255) << "colour " << k << " is not opaque";
            EXPECT_FALSE(same(blockPalette[k], RAYWHITE)) << "colour " << k << " is the background's";
            // Stopping short of k compares each pair once and never a colour with itself.
            for (int other = 0; other < k; other++)
            {
                EXPECT_FALSE(same(blockPalette[k], blockPalette[other])) << "colours " << other << " and " << k;
            }
        }
    }

    TEST_F(BlocksTest, DrawingTruncatesTowardZeroInBlockOrder)
    {
        struct Case { Vector2 position; int column, row; };
        // The negative values tell truncation from flooring: -60.5 becomes -60, where flooring
        // gives -61. The first row's 12.9 becomes 12, where rounding gives 13.
        const Case cases[] = {
            { { -0.7f, 12.9f }, 0, 12 },        // toward zero, never rounded or floored
            { { 640.99f, 240.5f }, 640, 240 },  // a block settled on the floor
            { { -60.5f, -1.0f }, -60, -1 },     // outside the window: drawn and clipped
            { { 699.0f, 299.999f }, 699, 299 },
            { { 1e-7f, 2000.25f }, 0, 2000 },
        };
        constexpr int CASES = sizeof cases / sizeof cases[0];
        for (int i = 0; i < BLOCK_COUNT; i++)
        {
            // Blocks past the table get whole coordinates of their own, which truncation leaves
            // alone: block 7 stands at (7, 14) and is expected there.
            blockPosition[i] = (i < CASES) ? cases[i].position : Vector2{ (float)i, (float)(2 * i) };
        }

        DrawBlocks();

        std::vector<std::string> expected;
        for (int i = 0; i < BLOCK_COUNT; i++)
        {
            const int column = (i < CASES) ? cases[i].column : i;
            const int row = (i < CASES) ? cases[i].row : 2 * i;
            const Color colour = BlockColor(i);
            char text[96];
            std::snprintf(text, sizeof text, "DrawRectangle(%d, %d, 60, 60, %d %d %d %d)", column, row,
                colour.r, colour.g, colour.b, colour.a);
            expected.push_back(text);
        }
        // Comparing the whole record checks the order too, and fails on any extra recorded call,
        // such as a read of the window's size.
        EXPECT_EQ(raylibDouble::calls, expected);
    }
}
