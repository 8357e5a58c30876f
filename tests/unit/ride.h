// The pinned ride: a long run of the physics whose bits every build must reproduce, on every
// compiler and platform (the desktop builds in the unit tests, the web build under node).
#pragma once

#include <cstdint>
#include <cstring>

#include "blocks.h"
#include "raylib_double.h"

// Pinned: any change to the arithmetic, its precision or the order of the random draws changes
// these bits.
constexpr std::uint64_t PINNED_RIDE_HASH = 7932071834950858863u;

// FNV-1a over the bits of every position and velocity.
inline std::uint64_t StateHash(void)
{
    std::uint64_t hash = 14695981039346656037u;
    auto mix = [&hash](const void *data, size_t size)
    {
        const unsigned char *bytes = (const unsigned char *)data;
        for (size_t k = 0; k < size; k++) hash = (hash ^ bytes[k]) * 1099511628211u;
    };
    for (int i = 0; i < BLOCK_COUNT; i++)
    {
        std::uint32_t bits[4];
        std::memcpy(&bits[0], &blockPosition[i].x, 4);
        std::memcpy(&bits[1], &blockPosition[i].y, 4);
        std::memcpy(&bits[2], &blockVelocity[i].x, 4);
        std::memcpy(&bits[3], &blockVelocity[i].y, 4);
        mix(bits, sizeof bits);
    }
    return hash;
}

// A scripted ride: steering in all directions, still spells and now and then a jump.
inline Vector2 ScriptedWindowMotion(int frame)
{
    const Vector2 moves[] = { { 3, 0 }, { 0, 2 }, { -3, 0 }, { 0, -2 }, { 3, 2 }, { 0, 0 }, { -3, -2 }, { 0, 0 } };
    if (frame % 2500 == 1999) return { -1500.0f, 700.0f };
    return moves[(frame / 150) % 8];
}

// Places the blocks in a 700 x 300 window from a fixed random sequence, rides 20000 frames and
// returns the hash of where that leaves them.
inline std::uint64_t RideHash(void)
{
    raylibDouble::Reset();
    raylibDouble::recording = false;
    raylibDouble::SeedRandom(2026);
    PlaceBlocks();
    for (int i = 0; i < BLOCK_COUNT; i++) blockVelocity[i] = { 0.0f, 0.0f };

    for (int frame = 0; frame < 20000; frame++) StepBlocks(ScriptedWindowMotion(frame), (float)GetScreenWidth(), (float)GetScreenHeight());
    return StateHash();
}
