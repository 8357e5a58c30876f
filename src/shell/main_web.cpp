// Трюмель in a browser: the page is the desktop and the window is a title bar over the canvas.
// The arrow keys or W, A, S, D move the window across the page; the 25 blocks inside behave as if
// they stayed put on the page, so the walls sweep into them and shove them, while a steady pull
// draws them to the floor.
//
// The browser draws at the display's rate (60 Hz, 120 Hz, 144 Hz…), and every speed and force is
// per 1/120 s, so each displayed frame takes as many fixed steps as the time since the last one
// calls for (steer, measure, step the blocks), then draws once.
#include <emscripten/emscripten.h>
#include <emscripten/html5_webgl.h>

#include "blocks.h"
#include "raylib.h"
#include "shell.h"

static int stepsTaken = 0;
static int picturesTaken = 0;

EM_JS(int, TakePictureRequest, (void), { return tryumelPage.takePictureRequest(); });
EM_JS(void, OfferPicture, (const char *fileName), { tryumelPage.offerPicture(UTF8ToString(fileName)); });

// The page reads it to count steps against its own clock.
extern "C" EMSCRIPTEN_KEEPALIVE int TryumelStepsTaken(void)
{
    return stepsTaken;
}

static void RunDisplayedFrame(void)
{
    const int steps = StepsDue(GetTime());
    UpdateDrawFrame(steps);         // the browser presents the frame when this returns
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

// The window's WebGL context, taken before raylib opens the window, which then takes the same one
// (a canvas has one). The page has made it already, in a task of its own (web/shell.html); made
// here otherwise, with the same attributes: raylib's window hints, no multisampling, and alpha,
// depth and stencil buffers. Only the extensions the toy's drawing touches are turned on: vertex
// array objects, which raylib draws with, and anisotropic filtering, whose limit raylib reads
// where it is offered. The browser offers some thirty more, and the GL layer would turn each on,
// a round trip to the browser's graphics process, in the one long task of the toy's start.
static void PrepareWindowGraphics(void)
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.antialias = false;
    attributes.stencil = true;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0) return;           // no WebGL here: opening the window fails and says so

    emscripten_webgl_make_context_current(context);
    emscripten_webgl_enable_extension(context, "OES_vertex_array_object");
    emscripten_webgl_enable_extension(context, "EXT_texture_filter_anisotropic");
}

int main(void)
{
    PrepareWindowGraphics();
    InitWindow(SCREEN_WIDTH, SCREEN_HEIGHT, WINDOW_TITLE);
    if (!IsWindowReady()) return 1;     // the library has said why

    SetExitKey(KEY_NULL);               // a page has no close control of the toy's; nothing ends it
    previousWindowPosition = FollowWindowPosition();
    PlaceBlocks();

    emscripten_set_main_loop(RunDisplayedFrame, 0, false);   // once per displayed frame, for as long as the page is open
    return 0;
}
