// Window steering and the measurement of the window's motion.
#include "shell.h"
#include "window_motion.h"

constexpr int STEER_STEP_X = 3;     // px per frame sideways: 360 px a second
constexpr int STEER_STEP_Y = 2;     // px per frame up or down: 240 px a second

static Vector2 previousWindowPosition = { 0.0f, 0.0f };     // px, on the desktop, at the last measurement
static Vector2 windowDelta = { 0.0f, 0.0f };                // px: the motion that measurement found

void StartMeasuringWindowMotion(void)
{
    previousWindowPosition = FollowWindowPosition();
    windowDelta = Vector2{ 0.0f, 0.0f };
}

// Each row adds its step on its own, so opposite keys cancel and two keys of one row count once.
// The frame's steps go to the windowing system as one request, starting from where it last
// reported the window: pushing against an edge that holds the window back never piles up, and
// the opposite key moves it away again at once.
void SteerWindow(void)
{
    Vector2 step = { 0.0f, 0.0f };
    if (IsKeyDown(KEY_D) || IsKeyDown(KEY_RIGHT)) step.x += STEER_STEP_X;
    if (IsKeyDown(KEY_A) || IsKeyDown(KEY_LEFT)) step.x -= STEER_STEP_X;
    if (IsKeyDown(KEY_W) || IsKeyDown(KEY_UP)) step.y -= STEER_STEP_Y;
    if (IsKeyDown(KEY_S) || IsKeyDown(KEY_DOWN)) step.y += STEER_STEP_Y;
    if (step.x == 0.0f && step.y == 0.0f) return;

    const float scale = (float)PixelScale();
    const Vector2 position = TakeReportedWindowPosition();
    RequestWindowPosition((int)(position.x + step.x * scale), (int)(position.y + step.y * scale));
}

// Where the windowing system carries out moves at once (Windows), a frame sees its own steering;
// where it confirms them a little later (X11), the move is measured in the frame after. The
// blocks are shoved by the move in the toy's pixels: on a sharp screen, a drag by one screen pixel
// moves them by half of one of theirs, and they keep their place on the screen.
Vector2 MeasureWindowDelta(void)
{
    const float scale = (float)PixelScale();
    const Vector2 position = TakeReportedWindowPosition();
    windowDelta = Vector2{ (position.x - previousWindowPosition.x) / scale,
                           (position.y - previousWindowPosition.y) / scale };
    previousWindowPosition = position;
    return windowDelta;
}

WindowMotion LastWindowMotion(void)
{
    return WindowMotion{ previousWindowPosition, windowDelta };
}

int WholePixelScale(float scale, int width, int height)
{
    int whole = 1;
    while ((float)(whole + 1) <= scale && SCREEN_WIDTH * (whole + 1) <= width && SCREEN_HEIGHT * (whole + 1) <= height) whole++;
    return whole;
}
