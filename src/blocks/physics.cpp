// The blocks' physics, one frame at a time. The blocks behave as if they stayed put on the
// desktop while the window moves, so each frame first carries them against the window's motion;
// then walls push back like springs, blocks push each other apart with a little random jitter,
// along each axis on its own, a constant pull draws them to the floor, and every motion is
// strongly damped.
//
// Every quantity is per frame at 120 frames a second, in single precision, but for the one sum in
// a push that is formed in double. The build keeps the arithmetic exactly as written (no
// fast-math, no fused multiply-add), so the same inputs give the same bits everywhere.
#include <cmath>

#include "blocks.h"

constexpr float WALL_MARGIN = 0.03f;        // px: the left and top walls act from here inward
constexpr float WALL_STIFFNESS = 0.2f;      // px/frame of velocity per px of penetration
constexpr float PUSH_GAIN = 0.003f;         // px/frame of push per px between the blocks' edges
constexpr int PUSH_JITTER_MIN = 10;         // smallest divisor of a push's random part
constexpr int PUSH_JITTER_MAX = 1000000;    // largest divisor of a push's random part
constexpr float GRAVITY = 0.1f;             // px/frame added downward every frame
constexpr float SLIDE_LIFT = 0.01f;         // share of the sideways speed taken off the fall
constexpr float DAMPING = 0.5f;             // both velocity components, every frame

// The springs of the two walls across one axis (left and right, or top and floor). The near wall
// acts from the margin inward, the far wall from the window's edge exactly; both tests are strict.
static void HitWalls(float position, float extent, float &velocity)
{
    if (position - WALL_MARGIN < 0.0f) velocity += (WALL_MARGIN - position) * WALL_STIFFNESS;
    else if (position + BLOCK_SIZE > extent) velocity -= (position + BLOCK_SIZE - extent) * WALL_STIFFNESS;
}

static void ShiftAndHitWalls(Vector2 windowDelta, float width, float height)
{
    for (int i = 0; i < BLOCK_COUNT; i++)
    {
        Vector2 &position = blockPosition[i];
        Vector2 &velocity = blockVelocity[i];

        position.x -= windowDelta.x;
        position.y -= windowDelta.y;
        HitWalls(position.x, width, velocity.x);
        HitWalls(position.y, height, velocity.y);
    }
}

// The push between two blocks whose spans on one axis overlap: `distance` is the offset between
// their matching edges on it (left and left, or top and top), 0 < distance < 60, not a gap. The
// push grows with it, as the overlap shrinks. The random part 1/r is formed in double and the
// single-precision spring part widened to meet it; the sum is rounded back to single.
static float PairPush(float distance)
{
    const int r = GetRandomValue(PUSH_JITTER_MIN, PUSH_JITTER_MAX);
    const float spring = (distance + BLOCK_SIZE) * PUSH_GAIN;
    return (float)(1.0 / r + (double)spring);
}

// Every ordered pair, each axis on its own: a pair whose spans overlap on an axis is pushed apart
// along that axis, whatever their places on the other, so two blocks one above the other push
// sideways too unless their left edges are level. Each such overlap fires once, for the ordered
// pair whose first block has the larger coordinate; that block is pushed toward larger
// coordinates, the other away. Positions stay as the walls left them; velocities change at once.
// The random draws happen in exactly this order, and only for tests that fire.
static void PushOverlappingPairs(void)
{
    for (int i = 0; i < BLOCK_COUNT; i++)
    {
        for (int j = 0; j < BLOCK_COUNT; j++)
        {
            const Vector2 a = blockPosition[i];
            const Vector2 b = blockPosition[j];

            if (a.x > b.x && a.x < b.x + BLOCK_SIZE)
            {
                const float push = PairPush(a.x - b.x);
                blockVelocity[i].x += push;
                blockVelocity[j].x -= push;
            }
            if (a.y > b.y && a.y < b.y + BLOCK_SIZE)
            {
                const float push = PairPush(a.y - b.y);
                blockVelocity[i].y += push;
                blockVelocity[j].y -= push;
            }
        }
    }
}

// The horizontal move uses the velocity before damping, the vertical one the velocity after
// lift and gravity: sideways speed lifts a block a little while gravity pulls it down.
static void Integrate(void)
{
    for (int i = 0; i < BLOCK_COUNT; i++)
    {
        Vector2 &position = blockPosition[i];
        Vector2 &velocity = blockVelocity[i];

        position.x += velocity.x;
        velocity.y -= std::fabs(velocity.x * SLIDE_LIFT);
        velocity.y += GRAVITY;
        position.y += velocity.y;
        velocity.x *= DAMPING;
        velocity.y *= DAMPING;
    }
}

void StepBlocks(Vector2 windowDelta, float width, float height)
{
    ShiftAndHitWalls(windowDelta, width, height);
    PushOverlappingPairs();
    Integrate();
}
