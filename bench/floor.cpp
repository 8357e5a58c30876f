// The floor the toy is measured against: the same window, frame rate and picture of 25 blocks,
// drawn by the same code, but the blocks stand still and nothing else happens in a frame: no
// steering, no measuring of the window, no physics. No program that draws this picture can do
// less per frame. In a browser it is the same page, drawing once per displayed frame.
#include "blocks.h"
#include "raylib.h"
#include "shell.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include "window_web.h"
#endif

static void DrawFrame(void)
{
    BeginDrawing();
    ClearBackground(RAYWHITE);
    DrawBlocks();
    EndDrawing();
}

int main(void)
{
#if defined(__EMSCRIPTEN__)
    PrepareWindowGraphics();        // as the page's toy does
#endif
    InitWindow(SCREEN_WIDTH, SCREEN_HEIGHT, WINDOW_TITLE);
    PlaceBlocks();

#if defined(__EMSCRIPTEN__)
    emscripten_set_main_loop(DrawFrame, 0, false);   // at the display's rate, as the page's toy draws
#else
    SetTargetFPS(TARGET_FPS);
    while (!WindowShouldClose()) DrawFrame();
    CloseWindow();
#endif
    return 0;
}
