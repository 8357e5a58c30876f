// The toy's frame, one for the desktop's loop, the browser's frames and Windows' modal loops.
#include "blocks.h"
#include "raylib.h"
#include "rlgl.h"
#include "shell.h"

void UpdateDrawFrame(int steps, FrameEnd end)
{
    BeginDrawing();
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
