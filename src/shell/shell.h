// The application shell: the frame, written once for every platform, its pacing, and the window's
// motion (steering it with the keys, measuring how far it moved each frame), on top of the few
// window functions each platform gives. Calls go down to the platform, which answers what it is
// asked; it calls up of its own accord only where its windowing system holds the thread (modal_loop.h).
#pragma once

#include "raylib.h"

constexpr int SCREEN_WIDTH = 700;       // client area, px
constexpr int SCREEN_HEIGHT = 300;      // px
constexpr int TARGET_FPS = 120;         // every speed and force in the toy is per frame at this rate
constexpr double FRAME_TIME = 1.0 / TARGET_FPS;     // s: one frame, one step of the blocks
constexpr const char *WINDOW_TITLE = "Трюмель";

// ---- The shell's own ----

// How a frame ends. The program's own loop ends it as the library does: present, wait out the
// frame, poll events. A loop of the windowing system that holds the thread owns the events and
// the pacing, so its frames only present.
enum class FrameEnd
{
    WAIT_AND_POLL,
    PRESENT,
};

// One frame: clears the picture, takes `steps` steps (steer the window, measure its motion, step
// the blocks with it), draws the blocks once, where the last step left them, and ends the frame.
// The desktop's loop takes one step a frame; a platform that draws at another rate, as many as
// StepsDue says.
void UpdateDrawFrame(int steps, FrameEnd end);

// Starts measuring the window's motion from where the desktop has placed it: the first frame
// measures none. Called once, after the window has opened.
void StartMeasuringWindowMotion(void);

// Moves the window by one step for every steering key held this frame.
void SteerWindow(void);

// How far the window moved since the last measurement, from what the windowing system reported.
Vector2 MeasureWindowDelta(void);

// Where frames come at another rate than the toy's own (a browser drawing at the display's rate,
// a modal loop woken by a timer), the toy still takes fixed steps of FRAME_TIME: returns how many
// are due at `now` (s, a steady clock) since the last call. The first call takes one; after a
// pause of more than a quarter of a second, the toy carries on with one step instead of
// catching up.
int StepsDue(double now);

// Forgets the steps' clock: the next StepsDue takes one step, whenever it comes.
void RestartSteps(void);

// How many of the screen's pixels a side show each of the toy's, where a desktop's `scale` (1.5 at
// 150 %) applies to a monitor whose work area is width × height: the scale rounded down, since at a
// fraction of a pixel the toy's hard edges would blur or its blocks come out unequal, and no more
// than lets the window fit there. At least 1.
int WholePixelScale(float scale, int width, int height);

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

// Where the window shows, by the windowing system's reports as of the last event poll or request;
// while it is minimized or being restored, where it last showed. Takes a restored window's report
// for where it shows once it can (and may ask the windowing system about its monitors for that).
Vector2 TakeReportedWindowPosition(void);

// Asks the windowing system to move the window.
void RequestWindowPosition(int x, int y);

// The window is 700 × 300 of the toy's pixels, each a square of PixelScale() screen pixels a side:
// on a sharp screen the desktop's units, as a page's CSS pixels are. The toy's steps, sizes and the
// physics count in the toy's pixels; positions on the desktop stay in the screen's.

// Before the window opens: the scale for the monitor it opens on, which InitWindow is to be
// given the window's size at.
int OpeningPixelScale(void);

// Once the window has opened at `scale`: has the library draw the toy's 700 × 300 pixels, and from
// then on sizes the window anew whenever the desktop's scale for it changes (a window taken to a
// monitor of another scale). Graphics that cannot show the pixels larger keep the window at 1 ×.
void FollowPixelScale(int scale);

// The scale the window shows at now.
int PixelScale(void);

// Where the window could not be opened: tells the person so, and what the toy needs, wherever
// the library's log would reach nobody. The library has logged why already.
void TellWindowNotOpened(void);
