#pragma once

#include "../Controls.h"
#include "../Tick.h"

// Granular time stretch engaged by Stretch On (or its latch).
struct Stretch
{
    void setRate (float fs) noexcept { (void) fs; }
    void clear() noexcept {}
    void prepareBlock (const Controls& c) noexcept { (void) c; }

    // x: converter output; gOut: Output Gain factor. Returns the input of the repitch stage.
    float process (float x, float gOut, const Tick& t) noexcept
    {
        (void) t;
        return gOut * x;
    }
};
