// Трюмель in a browser: the page is the desktop and the window is a title bar over the canvas.
// The arrow keys or W, A, S, D move the window across the page; the 25 blocks inside behave as if
// they stayed put on the page, so the walls sweep into them and shove them, while a steady pull
// draws them to the floor.
#include <emscripten/emscripten.h>

#include "blocks.h"
#include "raylib.h"
#include "shell.h"
#include "window_web.h"

static int stepsTaken = 0;
static int picturesTaken = 0;

EM_JS(int, TakePictureRequest, (void), { return tryumelPage.takePictureRequest(); });
EM_JS(void, OfferPicture, (const char *fileName), { tryumelPage.offerPicture(UTF8ToString(fileName)); });

// The page reads it to count steps against its own clock.
extern "C" EMSCRIPTEN_KEEPALIVE int TryumelStepsTaken(void)
{
    return stepsTaken;
}

// The browser draws at the display's rate (60 Hz, 120 Hz, 144 Hz…), and every speed and force is
// per 1/120 s: each displayed frame takes as many fixed steps as the time since the last one calls
// for, then draws once.
static void RunDisplayedFrame(void)
{
    KeepCanvasSize();
    const int steps = StepsDue(GetTime());
    UpdateDrawFrame(steps, FrameEnd::WAIT_AND_POLL);     // the browser presents the frame when this returns
    stepsTaken += steps;

    // F12 is the browser's (developer tools), so the page's button asks for the picture, which
    // is read here, while the frame just drawn is still there to read.
    if (TakePictureRequest())
    {
        const char *fileName = TextFormat("screenshot%03i.png", picturesTaken++);
        TakeScreenshot(fileName);
        OfferPicture(fileName);
    }
}

int main(void)
{
    PrepareWindowGraphics();
    InitWindow(SCREEN_WIDTH, SCREEN_HEIGHT, WINDOW_TITLE);
    if (!IsWindowReady())               // the library has logged why, to the browser's console
    {
        TellWindowNotOpened();
        return 1;
    }

    SetExitKey(KEY_NULL);               // a page has no close control of the toy's; nothing ends it
    StartMeasuringWindowMotion();
    PlaceBlocks();

    // 0: from the display's own frames (requestAnimationFrame), not a timer of the toy's, for as
    // long as the page is open.
    emscripten_set_main_loop(RunDisplayedFrame, 0, false);
    return 0;
}
