#pragma once

#include "../Controls.h"
#include "../Tick.h"

// Tape stop timed to the host tempo, with curve, latch and loop.
struct TapeStop
{
    void setRate (float fs) noexcept { (void) fs; }
    void clear() noexcept {}
    void prepareBlock (const Controls& c) noexcept { (void) c; }

    float process (float y, const Tick& t) noexcept
    {
        (void) t;
        return y;
    }
};
