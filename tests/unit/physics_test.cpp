// The blocks' physics step: single frames against the rules, a lone block's whole fall, the exact
// bits of a long run, and a long shaking that must leave every block finite and back home.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "blocks.h"
#include "raylib_double.h"
#include "ride.h"

namespace
{
    using Draw = raylibDouble::RandomDraw;

    constexpr float WIDTH = 700.0f;
    constexpr float HEIGHT = 300.0f;
    constexpr Vector2 STILL = { 0.0f, 0.0f };

    // Blocks with exactly equal coordinates never push each other, so a stack of all 25 moves as
    // one lone block would: the same forces act on every block of it, and it never draws at random.
    void StackAllAt(Vector2 position)
    {
        for (int i = 0; i < BLOCK_COUNT; i++)
        {
            blockPosition[i] = position;
            blockVelocity[i] = { 0.0f, 0.0f };
        }
    }

    // Parks the blocks from `first` on in a stack far enough from the blocks under test, on both
    // axes, that none of them pushes or is pushed; the stack's own blocks coincide.
    void ParkFrom(int first)
    {
        for (int i = first; i < BLOCK_COUNT; i++)
        {
            blockPosition[i] = { 450.0f, 220.0f };
            blockVelocity[i] = { 0.0f, 0.0f };
        }
    }

    // The push of a pair whose near edges lie `distance` apart, given the random divisor r.
    float Push(int r, float distance)
    {
        return (float)(1.0 / r + (double)((distance + 60.0f) * 0.003f));
    }

    class PhysicsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            raylibDouble::Reset();
        }
    };

    TEST_F(PhysicsTest, ALoneBlockAgainstTheWallsAndTheWindowsMotion)
    {
        struct Case
        {
            const char *name;
            Vector2 start, windowDelta;
            Vector2 position, velocity;     // after one frame
        };
        const float justBelowMargin = std::nextafter(0.03f, 0.0f);
        const Case cases[] = {
            { "right edge exactly on the right wall: no force",
                { 640.0f, 100.0f }, STILL, { 640.0f, 100.1f }, { 0.0f, 0.05f } },
            { "half a pixel into the right wall: vx loses 0.1",
                { 640.5f, 100.0f }, STILL, { 640.4f, 100.099f }, { -0.05f, 0.0495f } },
            { "bottom exactly on the floor: no force, gravity only",
                { 320.0f, 240.0f }, STILL, { 320.0f, 240.1f }, { 0.0f, 0.05f } },
            { "half a pixel into the floor: vy loses 0.1, which gravity gives back",
                { 320.0f, 240.5f }, STILL, { 320.0f, 240.5f }, { 0.0f, 0.0f } },
            { "on the left wall at 0: vx gains 0.006",
                { 0.0f, 100.0f }, STILL, { 0.006f, 100.09994f }, { 0.003f, 0.04997f } },
            { "exactly at the margin 0.03: no force",
                { 0.03f, 100.0f }, STILL, { 0.03f, 100.1f }, { 0.0f, 0.05f } },
            { "just below the margin: pushed",
                { justBelowMargin, 100.0f }, STILL,
                { justBelowMargin + (0.03f - justBelowMargin) * 0.2f, 100.1f },
                { (0.03f - justBelowMargin) * 0.2f * 0.5f, 0.05f } },
            { "the window moves 3 right: x = 100 becomes exactly 97",
                { 100.0f, 100.0f }, { 3.0f, 0.0f }, { 97.0f, 100.1f }, { 0.0f, 0.05f } },
            { "the window moves 2 up: the block moves 2 down before gravity",
                { 100.0f, 100.0f }, { 0.0f, -2.0f }, { 100.0f, 102.1f }, { 0.0f, 0.05f } },
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            raylibDouble::Reset();
            StackAllAt(c.start);

            StepBlocks(c.windowDelta, WIDTH, HEIGHT);

            for (int i : { 0, BLOCK_COUNT - 1 })   // the bottom and the top of the stack
            {
                EXPECT_FLOAT_EQ(blockPosition[i].x, c.position.x) << "block " << i;
                EXPECT_FLOAT_EQ(blockPosition[i].y, c.position.y) << "block " << i;
                EXPECT_FLOAT_EQ(blockVelocity[i].x, c.velocity.x) << "block " << i;
                EXPECT_FLOAT_EQ(blockVelocity[i].y, c.velocity.y) << "block " << i;
            }
            EXPECT_EQ(raylibDouble::RandomDraws(), std::vector<Draw>{});
        }
    }

    TEST_F(PhysicsTest, PairsPushOnEachAxisFromTheLargerSideDrawingInOrder)
    {
        // Damping halves exactly, so twice the final vx is the horizontal kick the step gave a
        // block; no wall touches these blocks.
        struct Case
        {
            const char *name;
            std::vector<Vector2> blocks;    // the rest are parked out of reach
            std::vector<int> script;        // the random divisors handed out, in order
            std::vector<Draw> draws;
            std::vector<float> kickX;       // per block
            std::vector<float> kickY;       // per block, measured as 2 vy - gravity
        };
        const Case cases[] = {
            { "edges exactly 60 apart: no push",
                { { 100.0f, 50.0f }, { 160.0f, 50.0f } }, {}, {},
                { 0.0f, 0.0f }, { 0.0f, 0.0f } },
            { "59.5 apart: p = 1/r + 0.3585, the right block pushed right",
                { { 100.0f, 50.0f }, { 159.5f, 50.0f } }, { 500 }, { { 10, 1000000, 500 } },
                { -Push(500, 59.5f), Push(500, 59.5f) }, { 0.0f, 0.0f } },
            { "2 apart, r = 11: the sum is formed in double (0.276909083), not in float (0.276909113)",
                { { 100.0f, 50.0f }, { 102.0f, 50.0f } }, { 11 }, { { 10, 1000000, 11 } },
                { -Push(11, 2.0f), Push(11, 2.0f) }, { 0.0f, 0.0f } },
            { "identical x never push sideways; overlapping rows push the lower block down",
                { { 200.0f, 100.0f }, { 200.0f, 130.0f } }, { 1000000 }, { { 10, 1000000, 1000000 } },
                { 0.0f, 0.0f }, { -Push(1000000, 30.0f), Push(1000000, 30.0f) } },
            { "identical x far apart vertically: nothing at all",
                { { 200.0f, 10.0f }, { 200.0f, 150.0f } }, {}, {},
                { 0.0f, 0.0f }, { 0.0f, 0.0f } },
            { "three blocks: outer i, inner j, horizontal before vertical, velocities at once",
                { { 100.0f, 100.0f }, { 120.0f, 110.0f }, { 130.0f, 90.0f } },
                { 11, 12, 13, 14, 15, 16 },
                { { 10, 1000000, 11 },    // i = 0, j = 2: vertical, 10 apart
                  { 10, 1000000, 12 },    // i = 1, j = 0: horizontal, 20 apart
                  { 10, 1000000, 13 },    // i = 1, j = 0: vertical, 10 apart
                  { 10, 1000000, 14 },    // i = 1, j = 2: vertical, 20 apart
                  { 10, 1000000, 15 },    // i = 2, j = 0: horizontal, 30 apart
                  { 10, 1000000, 16 } },  // i = 2, j = 1: horizontal, 10 apart
                { -Push(12, 20.0f) - Push(15, 30.0f), Push(12, 20.0f) - Push(16, 10.0f),
                  Push(15, 30.0f) + Push(16, 10.0f) },
                { Push(11, 10.0f) - Push(13, 10.0f), Push(13, 10.0f) + Push(14, 20.0f),
                  -Push(11, 10.0f) - Push(14, 20.0f) } },
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            raylibDouble::Reset();
            for (size_t i = 0; i < c.blocks.size(); i++)
            {
                blockPosition[i] = c.blocks[i];
                blockVelocity[i] = { 0.0f, 0.0f };
            }
            ParkFrom((int)c.blocks.size());
            raylibDouble::randomScript.assign(c.script.begin(), c.script.end());

            StepBlocks(STILL, WIDTH, HEIGHT);

            EXPECT_EQ(raylibDouble::RandomDraws(), c.draws);
            for (size_t i = 0; i < c.blocks.size(); i++)
            {
                EXPECT_EQ(2.0f * blockVelocity[i].x, c.kickX[i]) << "block " << i;
                EXPECT_FLOAT_EQ(2.0f * blockVelocity[i].y, c.kickY[i] - std::fabs(c.kickX[i] * 0.01f) + 0.1f)
                    << "block " << i;
            }
        }
    }

    TEST_F(PhysicsTest, ALoneBlockFallsSettlesOnTheFloorAndIsDrawnAtRow240)
    {
        StackAllAt({ 320.0f, 0.0f });

        int firstFrameBelow240 = 0;
        float lowest = 0.0f;
        for (int frame = 1; frame <= 3000; frame++)
        {
            StepBlocks(STILL, WIDTH, HEIGHT);
            const float y = blockPosition[0].y;
            if (frame == 1)
            {
                EXPECT_FLOAT_EQ(y, 0.106f) << "after the first frame";
            }
            if (y > 240.0f && firstFrameBelow240 == 0) firstFrameBelow240 = frame;
            if (y > lowest) lowest = y;
        }

        EXPECT_EQ(firstFrameBelow240, 1201) << "the frame in which its top first passes 240";
        EXPECT_NEAR(lowest, 240.554f, 0.0005f);
        EXPECT_NEAR(blockPosition[0].y, 240.5f, 1e-4f) << "where the floor's -0.1 balances gravity";
        EXPECT_EQ(blockPosition[0].x, 320.0f);
        EXPECT_EQ(raylibDouble::RandomDraws(), std::vector<Draw>{}) << "a lone block never draws";
        raylibDouble::calls.clear();
        DrawBlocks();
        EXPECT_EQ(raylibDouble::calls.front(), "DrawRectangle(320, 240, 60, 60, 127 106 79 255)");
    }

    TEST_F(PhysicsTest, TheSameStartAndRandomSequenceGiveTheSameBits)
    {
        EXPECT_EQ(RideHash(), PINNED_RIDE_HASH) << "block 0 ended at (" << blockPosition[0].x << ", " << blockPosition[0].y << ")";
    }

    TEST_F(PhysicsTest, AMillionFramesOfShakingStayFiniteAndTheBlocksComeHome)
    {
        raylibDouble::recording = false;
        raylibDouble::SeedRandom(7);
        PlaceBlocks();
        for (int i = 0; i < BLOCK_COUNT; i++) blockVelocity[i] = { 0.0f, 0.0f };
        std::mt19937 shaker(11);
        std::uniform_int_distribution<int> step(-6, 6), jump(-4000, 4000), odds(0, 999);

        for (int frame = 0; frame < 1000000; frame++)
        {
            const bool jumps = odds(shaker) == 0;
            const Vector2 delta = jumps ? Vector2{ (float)jump(shaker), (float)jump(shaker) }
                                        : Vector2{ (float)step(shaker), (float)step(shaker) };
            StepBlocks(delta, WIDTH, HEIGHT);
            for (int i = 0; i < BLOCK_COUNT; i++)
            {
                const bool finite = std::isfinite(blockPosition[i].x) && std::isfinite(blockPosition[i].y)
                    && std::isfinite(blockVelocity[i].x) && std::isfinite(blockVelocity[i].y);
                ASSERT_TRUE(finite) << "block " << i << " in frame " << frame;
            }
        }

        // The shaking ends with one last jump that throws every block thousands of pixels out.
        StepBlocks({ 4000.0f, -4000.0f }, WIDTH, HEIGHT);

        // Crowded in a 700 x 300 window, the blocks keep jostling, and the outer ones rest a few
        // pixels inside the walls.
        constexpr double FEW_PIXELS = 8.0;
        constexpr int HOMECOMING_FRAMES = 600;
        double worst = 0.0;
        int frame = 0;
        for (; frame < HOMECOMING_FRAMES; frame++)
        {
            StepBlocks(STILL, WIDTH, HEIGHT);
            worst = 0.0;
            for (int i = 0; i < BLOCK_COUNT; i++)
            {
                worst = std::max({ worst, -(double)blockPosition[i].x, blockPosition[i].x - 640.0,
                                   -(double)blockPosition[i].y, blockPosition[i].y - 240.0 });
            }
            if (worst <= FEW_PIXELS) break;
        }
        EXPECT_LE(worst, FEW_PIXELS) << "pixels outside the window after " << frame << " still frames";
    }
}
