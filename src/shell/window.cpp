// Window steering and the measurement of the window's motion.
#include "shell.h"

constexpr int STEER_STEP_X = 3;     // px per frame sideways: 360 px a second
constexpr int STEER_STEP_Y = 2;     // px per frame up or down: 240 px a second

Vector2 previousWindowPosition = { 0.0f, 0.0f };
Vector2 windowDelta = { 0.0f, 0.0f };

// Moves the window by `step` from where the library says it is now, which already includes any
// earlier move of this frame.
static void NudgeWindow(Vector2 step)
{
    const Vector2 position = GetWindowPosition();
    SetWindowPosition((int)(position.x + step.x), (int)(position.y + step.y));
}

// Each row moves the window on its own, so opposite keys cancel and two keys of one row count once.
void SteerWindow(void)
{
    if (IsKeyDown(KEY_D) || IsKeyDown(KEY_RIGHT)) NudgeWindow({ STEER_STEP_X, 0 });
    if (IsKeyDown(KEY_A) || IsKeyDown(KEY_LEFT)) NudgeWindow({ -STEER_STEP_X, 0 });
    if (IsKeyDown(KEY_W) || IsKeyDown(KEY_UP)) NudgeWindow({ 0, -STEER_STEP_Y });
    if (IsKeyDown(KEY_S) || IsKeyDown(KEY_DOWN)) NudgeWindow({ 0, STEER_STEP_Y });
}

Vector2 MeasureWindowDelta(void)
{
    const Vector2 position = GetWindowPosition();

    windowDelta = Vector2{ position.x - previousWindowPosition.x, position.y - previousWindowPosition.y };
    previousWindowPosition = position;
    return windowDelta;
}
