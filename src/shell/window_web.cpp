// The window's position in a browser: the page is the desktop, and the window is the element that
// holds the title bar and the canvas. The page's script (web/shell.html) moves the element, keeps
// it on the page and lets the mouse drag it; here the shell asks it for moves and reads where the
// canvas stands on the page, as a desktop reports where a window's client area is. The window's
// WebGL context is readied here too, before raylib opens the window.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

#include "shell.h"
#include "window_web.h"

EM_JS(int, PageCanvasX, (void), { return tryumelPage.canvasX(); });
EM_JS(int, PageCanvasY, (void), { return tryumelPage.canvasY(); });
EM_JS(void, MovePageCanvas, (int x, int y), { tryumelPage.moveCanvas(x, y); });
EM_JS(void, TellPageNoGraphics, (void), { tryumelPage.tellNoGraphics(); });

// The page places the window once it has loaded, before the toy starts.
Vector2 FollowWindowPosition(void)
{
    return TakeReportedWindowPosition();
}

// The element moves at once, and a drag moves it between frames, so the page is always up to date.
Vector2 TakeReportedWindowPosition(void)
{
    return Vector2{ (float)PageCanvasX(), (float)PageCanvasY() };
}

void RequestWindowPosition(int x, int y)
{
    MovePageCanvas(x, y);
}

// The page shows the toy's 700 × 300 pixels at the browser's own scale, in CSS pixels.
int OpeningPixelScale(void)
{
    return 1;
}

void FollowPixelScale(int)
{
}

int PixelScale(void)
{
    return 1;
}

// The browser gave no WebGL (turned off, or blocked for the machine's graphics): the library's log
// goes to the browser's console, which nobody playing sees.
void TellWindowNotOpened(void)
{
    TellPageNoGraphics();
}

// The library's GLFW (emscripten 3.1.69's, not 3.1.6's) gives the canvas as many pixels as it
// shows in CSS pixels whenever the display's pixel ratio changes: the page zoomed, the browser's
// window taken to another monitor. The page shows the canvas scaled to the page's size, so on a
// phone that left the toy drawing its 700 × 300 pixels into 258 × 111 of them, a corner of the
// window. Put back through the library's own window size, so that it and raylib see it too.
void KeepCanvasSize(void)
{
    int width = 0;
    int height = 0;
    emscripten_get_canvas_element_size("#canvas", &width, &height);
    if (width != SCREEN_WIDTH || height != SCREEN_HEIGHT) SetWindowSize(SCREEN_WIDTH, SCREEN_HEIGHT);
}

// The window's WebGL context, taken before raylib opens the window, which then takes the same one
// (a canvas has one). The page has made it already, in a task of its own (web/shell.html); made
// here otherwise, with the same attributes: raylib's window hints, no multisampling, and alpha,
// depth and stencil buffers. Only the extensions the toy's drawing touches are turned on: vertex
// array objects, which raylib draws with, and anisotropic filtering, whose limit raylib reads
// where it is offered. The browser offers some thirty more, and the GL layer would turn each on,
// a round trip to the browser's graphics process, in the one long task of the toy's start.
void PrepareWindowGraphics(void)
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
