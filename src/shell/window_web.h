// What the web's platform file gives besides the platform's functions in shell.h.
#pragma once

// In a browser, before InitWindow: makes the canvas's WebGL context for raylib's window, with the
// few extensions the toy's drawing uses turned on and no others.
void PrepareWindowGraphics(void);
// Before each frame: gives the canvas back its 700 × 300 pixels where the library has changed them.
void KeepCanvasSize(void);
