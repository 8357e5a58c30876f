// The web page's floor: the same page, canvas and picture of 25 blocks, drawn by the same code
// once per displayed frame, but the blocks stand still and nothing else happens: no steps, no
// steering, no measuring of the window, no physics.
#include <emscripten/emscripten.h>

#include "blocks.h"
#include "raylib.h"

constexpr int SCREEN_WIDTH = 700;
constexpr int SCREEN_HEIGHT = 300;

static void DrawFrame(void)
{
    BeginDrawing();
    ClearBackground(RAYWHITE);
    DrawBlocks();
    EndDrawing();
}

int main(void)
{
    InitWindow(SCREEN_WIDTH, SCREEN_HEIGHT, "Трюмель");
    PlaceBlocks();
    emscripten_set_main_loop(DrawFrame, 0, false);
    return 0;
}
