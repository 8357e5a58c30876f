// The floor the toy is measured against: the same window, frame rate and picture of 25 blocks,
// drawn by the same code, but the blocks stand still and nothing else happens in a frame: no
// steering, no measuring of the window, no physics. No program that draws this picture can do
// less per frame.
#include "blocks.h"
#include "raylib.h"

constexpr int SCREEN_WIDTH = 700;
constexpr int SCREEN_HEIGHT = 300;
constexpr int TARGET_FPS = 120;

int main(void)
{
    InitWindow(SCREEN_WIDTH, SCREEN_HEIGHT, "Трюмель");
    SetTargetFPS(TARGET_FPS);
    PlaceBlocks();

    while (!WindowShouldClose())
    {
        BeginDrawing();
        ClearBackground(RAYWHITE);
        DrawBlocks();
        EndDrawing();
    }

    CloseWindow();
    return 0;
}
