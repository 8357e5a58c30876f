// Трюмель: a desktop toy. The arrow keys or W, A, S, D move the window itself across the desktop;
// the 25 blocks inside behave as if they stayed put on the screen, so the walls sweep into them
// and shove them, while a steady pull draws them to the floor.
#include "blocks.h"
#include "raylib.h"
#include "shell.h"

int main(void)
{
    InitWindow(SCREEN_WIDTH, SCREEN_HEIGHT, WINDOW_TITLE);
    if (!IsWindowReady())               // the library has logged why; there is no window to run or close
    {
        TellWindowNotOpened();
        return 1;
    }

    SetExitKey(KEY_NULL);               // only the window's close control ends the toy
    SetTargetFPS(TARGET_FPS);
    StartMeasuringWindowMotion();       // where the desktop put it: the first frame measures no motion
    PlaceBlocks();

    // The library paces the frames at TARGET_FPS, one step each.
    while (!WindowShouldClose()) UpdateDrawFrame(1, FrameEnd::WAIT_AND_POLL);

    CloseWindow();
    return 0;
}
