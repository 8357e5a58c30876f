// The application shell's window motion: steering the window with the keys and measuring how far
// it moved in each frame, on top of the few window functions each platform gives.
#pragma once

#include "raylib.h"

constexpr int SCREEN_WIDTH = 700;       // client area, px
constexpr int SCREEN_HEIGHT = 300;      // px
constexpr int TARGET_FPS = 120;         // every speed and force in the toy is per frame at this rate
constexpr const char *WINDOW_TITLE = "Трюмель";

extern Vector2 previousWindowPosition;   // desktop position at the last measurement, px
extern Vector2 windowDelta;              // the window's displacement in the current frame, px

// Moves the window by one step for every steering key held this frame.
void SteerWindow(void);

// Returns, and keeps in windowDelta, how far the window moved since the last measurement.
Vector2 MeasureWindowDelta(void);

// Where the platform draws at the display's rate (a browser), the toy still takes fixed steps of
// 1/120 s: returns how many are due at `now` (s, a steady clock) since the last call. The first
// call takes one; after a pause of more than a quarter of a second, the toy carries on with one
// step instead of catching up.
int StepsDue(double now);
extern double stepsClock;   // s: the time up to which steps have been taken; below 0 before the first call

// The platform: one small file per platform gives these three. A position is the client area's
// top-left corner on the desktop, in whole pixels.
//
// A request to move the window is only a request: the windowing system may carry it out, clamp it
// to the screen, refuse it, or carry it out a little later, and the user may move the window too.
// So the shell steers from, and measures, only what the windowing system reports.

// Reads where the window stands once the desktop has placed it, and from then on follows every
// move the windowing system reports; called once, after the window has opened. Returns the
// position read.
Vector2 FollowWindowPosition(void);

// Where the windowing system last reported the window to be, as of the last event poll or request;
// while the window is minimized or being restored, where it last showed.
Vector2 GetReportedWindowPosition(void);

// Asks the windowing system to move the window.
void RequestWindowPosition(int x, int y);

#if defined(__EMSCRIPTEN__)
// In a browser, before InitWindow: makes the canvas's WebGL context for raylib's window, with the
// few extensions the toy's drawing uses turned on and no others.
void PrepareWindowGraphics(void);
#endif
