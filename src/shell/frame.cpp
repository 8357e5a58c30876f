// The toy's frame, one for the desktop's loop, the browser's frames and Windows' modal loops.
#include "blocks.h"
#include "raylib.h"
#include "rlgl.h"
#include "shell.h"

constexpr unsigned int COLOUR_BUFFER = 0x4000;      // GL_COLOR_BUFFER_BIT: what a blit copies

static RenderTexture2D picture = { 0, {}, {} };     // the toy's own pixels, on a sharp screen

// On a sharp screen the frame is drawn into the toy's own 700 × 300 pixels, exactly as at 1 ×,
// and then copied onto the window with each pixel a hard square of scale × scale screen pixels,
// nearest, never blended. The copy stays what the frame is read back from, so the library's F12,
// which reads it once the frame is shown, saves the toy's picture, as the page's button does.
static void BeginToyPicture(void)
{
    if (picture.id == 0) picture = LoadRenderTexture(SCREEN_WIDTH, SCREEN_HEIGHT);
    BeginTextureMode(picture);
}

static void ShowToyPicture(int scale)
{
    EndTextureMode();
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, picture.id);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    rlBlitFramebuffer(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0, SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, COLOUR_BUFFER);
}

void UpdateDrawFrame(int steps, FrameEnd end)
{
    const int scale = PixelScale();
    BeginDrawing();
    if (scale > 1) BeginToyPicture();
    ClearBackground(RAYWHITE);

    const float width = (float)GetScreenWidth();
    const float height = (float)GetScreenHeight();
    for (; steps > 0; steps--)
    {
        SteerWindow();
        // Every move the desktop reported: steering, a drag, its own.
        StepBlocks(MeasureWindowDelta(), width, height);
    }
    DrawBlocks();
    if (scale > 1) ShowToyPicture(scale);

    switch (end)
    {
    case FrameEnd::WAIT_AND_POLL:
        EndDrawing();                   // presents, waits out the frame, polls input; F12 saves a screenshot
        break;
    case FrameEnd::PRESENT:
        // What EndDrawing does first, and only that: draw what is batched, and present. Its
        // poll would take the messages that the loop holding the thread is waiting for (the
        // mouse's moves and release, in a drag).
        rlDrawRenderBatchActive();
        SwapScreenBuffer();
        break;
    }
}
