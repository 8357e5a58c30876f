// The toy's frame, one for the desktop's loop, the browser's frames and Windows' modal loops.
#include "blocks.h"
#include "raylib.h"
#include "rlgl.h"
#include "shell.h"

bool insideModalLoop = false;

void UpdateDrawFrame(int steps)
{
    BeginDrawing();
    ClearBackground(RAYWHITE);

    const float width = (float)GetScreenWidth();
    const float height = (float)GetScreenHeight();
    for (; steps > 0; steps--)
    {
        SteerWindow();
        MeasureWindowDelta();           // every move the desktop reported: steering, a drag, its own
        StepBlocks(windowDelta, width, height);
    }
    DrawBlocks();

    if (insideModalLoop)
    {
        // EndDrawing would poll events, taking the messages that the loop holding the thread is
        // waiting for (the mouse's moves and release, in a drag), and would wait out the frame,
        // which the loop's timer paces instead. So only what it does first: draw and present.
        rlDrawRenderBatchActive();
        SwapScreenBuffer();
    }
    else
    {
        EndDrawing();                   // presents, waits out the frame, polls input; F12 saves a screenshot
    }
}
