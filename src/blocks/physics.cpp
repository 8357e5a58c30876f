// The per-frame physics step of the blocks.
#include "blocks.h"

void StepBlocks(Vector2 windowDelta, float width, float height)
{
    (void)windowDelta;
    (void)width;
    (void)height;
}
