// Block state, palette, starting places and drawing.
#include "blocks.h"

Vector2 blockPosition[BLOCK_COUNT];
Vector2 blockVelocity[BLOCK_COUNT];

const Color blockPalette[PALETTE_SIZE] = {
    BROWN, SKYBLUE, YELLOW, RED, LIME, BEIGE, ORANGE, DARKBLUE, MAROON, GREEN,
    DARKGREEN, GRAY, BLUE, PINK, PURPLE, VIOLET, DARKPURPLE, DARKBROWN, DARKGRAY, GOLD,
};

// There are more blocks than colours: the palette repeats, so blocks 20 to 24 wear the colours
// of blocks 0 to 4.
Color BlockColor(int block)
{
    return blockPalette[block % PALETTE_SIZE];
}

void PlaceBlocks(void)
{
    const int maxX = (int)((float)GetScreenWidth() - BLOCK_SIZE);
    const int maxY = (int)((float)GetScreenHeight() - BLOCK_SIZE);

    // x before y, block by block: the order of the draws decides which block lands where
    for (int i = 0; i < BLOCK_COUNT; i++)
    {
        blockPosition[i].x = (float)GetRandomValue(0, maxX);
        blockPosition[i].y = (float)GetRandomValue(0, maxY);
    }
}

void DrawBlocks(void)
{
    // (int) truncates toward zero: a block at x = -0.7 is drawn at column 0, never rounded
    for (int i = 0; i < BLOCK_COUNT; i++)
    {
        DrawRectangle((int)blockPosition[i].x, (int)blockPosition[i].y, BLOCK_SIZE, BLOCK_SIZE, BlockColor(i));
    }
}
