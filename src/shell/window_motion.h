// The window's motion as last measured, which the unit tests read to see what each frame measured;
// nothing in the toy reads it.
#pragma once

#include "raylib.h"

struct WindowMotion
{
    Vector2 position;       // where the window was at the last measurement (px, on the desktop)
    Vector2 delta;          // how far it had moved since the one before
};

WindowMotion LastWindowMotion(void);
