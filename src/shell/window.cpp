// Window steering and the measurement of the window's motion.
#include "shell.h"

Vector2 previousWindowPosition = { 0.0f, 0.0f };
Vector2 windowDelta = { 0.0f, 0.0f };

void SteerWindow(void)
{
}

Vector2 MeasureWindowDelta(void)
{
    const Vector2 position = GetWindowPosition();

    windowDelta = Vector2{ position.x - previousWindowPosition.x, position.y - previousWindowPosition.y };
    previousWindowPosition = position;
    return windowDelta;
}
