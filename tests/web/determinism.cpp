// The pinned ride, built for the web and run under node: prints the hash of where the physics
// leaves the blocks, and ends with 1 unless it is the desktop builds' pinned one.
#include <cinttypes>
#include <cstdio>

#include "ride.h"

int main(void)
{
    const std::uint64_t hash = RideHash();
    std::printf("%" PRIu64 "\n", hash);
    return hash == PINNED_RIDE_HASH ? 0 : 1;
}
