// The 25 blocks: their state, colours, starting places, drawing and per-frame physics.
//
// Block state is shared on purpose: the frame loop hands it to the physics, and the tests set
// and read it directly. It lives in window (client-area) coordinates, in pixels.
#pragma once

#include "raylib.h"

constexpr int BLOCK_COUNT = 25;
constexpr int BLOCK_SIZE = 60;      // side of every block, px; also its size in collisions
constexpr int PALETTE_SIZE = 20;

extern Vector2 blockPosition[BLOCK_COUNT];   // top-left corners, px; may leave the window
extern Vector2 blockVelocity[BLOCK_COUNT];   // px per frame
extern const Color blockPalette[PALETTE_SIZE];

// The colour block `block` is drawn in.
Color BlockColor(int block);

// Scatters the blocks at random whole-pixel places inside the current client area.
void PlaceBlocks(void);

// Advances every block by one frame in which the window moved by windowDelta on the desktop;
// width and height are the client size read at the start of the frame.
void StepBlocks(Vector2 windowDelta, float width, float height);

// Draws every block in index order, later blocks over earlier ones.
void DrawBlocks(void);
