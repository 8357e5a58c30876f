// Трюмель: a desktop toy. The arrow keys or W, A, S, D move the window itself across the desktop;
// the 25 blocks inside behave as if they stayed put on the screen, so the walls sweep into them
// and shove them, while a steady pull draws them to the floor.
#include "blocks.h"
#include "raylib.h"
#include "shell.h"

int main(void)
{
    // On a sharp screen the window is 700 × 300 in the desktop's units, each of the toy's pixels
    // a square of several of the screen's.
    const int scale = OpeningPixelScale();
    InitWindow(SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, WINDOW_TITLE);
    if (!IsWindowReady())               // the library has logged why; there is no window to run or close
    {
        TellWindowNotOpened();
        return 1;
    }
    FollowPixelScale(scale);

    SetExitKey(KEY_NULL);               // only the window's close control ends the toy
    SetTargetFPS(TARGET_FPS);
    StartMeasuringWindowMotion();       // where the desktop put it: the first frame measures no motion
    PlaceBlocks();

    // The library paces the frames at TARGET_FPS, one step each.
    while (!WindowShouldClose()) UpdateDrawFrame(1, FrameEnd::WAIT_AND_POLL);

    CloseWindow();
    return 0;
}
