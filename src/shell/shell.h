// The application shell's window motion: steering the window with the keys and measuring how far
// it moved in each frame.
#pragma once

#include "raylib.h"

extern Vector2 previousWindowPosition;   // desktop position at the last measurement, px
extern Vector2 windowDelta;              // the window's displacement in the current frame, px

// Moves the window by one step for every steering key held this frame.
void SteerWindow(void);

// Returns, and keeps in windowDelta, how far the window moved since the last measurement.
Vector2 MeasureWindowDelta(void);
