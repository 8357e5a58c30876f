// The application shell: the frame, written once for every platform, and the window's motion:
// steering the window with the keys and measuring how far it moved in each frame, on top of the
// few window functions each platform gives.
#pragma once

#include "raylib.h"

constexpr int SCREEN_WIDTH = 700;       // client area, px
constexpr int SCREEN_HEIGHT = 300;      // px
constexpr int TARGET_FPS = 120;         // every speed and force in the toy is per frame at this rate
constexpr double FRAME_TIME = 1.0 / TARGET_FPS;     // s: one frame, one step of the blocks
constexpr const char *WINDOW_TITLE = "Трюмель";

// ---- The shell's own ----

extern Vector2 previousWindowPosition;   // desktop position at the last measurement, px
extern Vector2 windowDelta;              // the window's displacement in the current frame, px

// One frame: clears the picture, takes `steps` steps (steer the window, measure its motion, step
// the blocks with it), draws the blocks and ends the drawing. The desktop's loop takes one step
// a frame; a platform that draws at another rate, as many as StepsDue says.
void UpdateDrawFrame(int steps);

// Set by a platform while a modal loop of its windowing system holds the thread (Windows, while
// the user drags the title bar or has the window menu open): frames then present their picture
// and return to the loop, which owns the events, instead of waiting out the frame and polling.
extern bool insideModalLoop;

// Moves the window by one step for every steering key held this frame.
void SteerWindow(void);

// Returns, and keeps in windowDelta, how far the window moved since the last measurement.
Vector2 MeasureWindowDelta(void);

// Where frames come at another rate than the toy's own (a browser drawing at the display's rate,
// a modal loop woken by a timer), the toy still takes fixed steps of FRAME_TIME: returns how many
// are due at `now` (s, a steady clock) since the last call. The first call takes one; after a
// pause of more than a quarter of a second, the toy carries on with one step instead of
// catching up.
int StepsDue(double now);
extern double stepsClock;   // s: the time up to which steps have been taken; below 0 before the first call

// ---- The platform: one small file per platform gives these ----
//
// A position is the client area's top-left corner on the desktop, in whole pixels. A request to
// move the window is only a request: the windowing system may carry it out, clamp it to the
// screen, refuse it, or carry it out a little later, and the user may move the window too. So the
// shell steers from, and measures, only what the windowing system reports.

// Reads where the window stands once the desktop has placed it, and from then on follows every
// move the windowing system reports; called once, after the window has opened. Returns the
// position read.
Vector2 FollowWindowPosition(void);

// Where the windowing system last reported the window to be, as of the last event poll or request;
// while the window is minimized or being restored, where it last showed.
Vector2 GetReportedWindowPosition(void);

// Asks the windowing system to move the window.
void RequestWindowPosition(int x, int y);

// Where the window could not be opened: tells the person so, and what the toy needs, wherever
// the library's log would reach nobody. The library has logged why already.
void TellWindowNotOpened(void);
