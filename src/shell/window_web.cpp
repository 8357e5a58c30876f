// The window's position in a browser: the page is the desktop, and the window is the element that
// holds the title bar and the canvas. The page's script (web/shell.html) moves the element, keeps
// it on the page and lets the mouse drag it; here the shell asks it for moves and reads where the
// canvas stands on the page, as a desktop reports where a window's client area is.
#include <emscripten/emscripten.h>

#include "shell.h"

EM_JS(int, PageCanvasX, (void), { return tryumelPage.canvasX(); });
EM_JS(int, PageCanvasY, (void), { return tryumelPage.canvasY(); });
EM_JS(void, MovePageCanvas, (int x, int y), { tryumelPage.moveCanvas(x, y); });

// The page places the window once it has loaded, before the toy starts.
Vector2 FollowWindowPosition(void)
{
    return GetReportedWindowPosition();
}

// The element moves at once, and a drag moves it between frames, so the page is always up to date.
Vector2 GetReportedWindowPosition(void)
{
    return Vector2{ (float)PageCanvasX(), (float)PageCanvasY() };
}

void RequestWindowPosition(int x, int y)
{
    MovePageCanvas(x, y);
}
