#pragma once

#include "../Controls.h"
#include "../Tick.h"

// Delay-line pitch shifter with two taps crossfaded over 24 ms windows.
struct Repitch
{
    void setRate (float fs) noexcept { (void) fs; }
    void clear() noexcept {}
    void prepareBlock (const Controls& c) noexcept { (void) c; }

    // Returns the value the frame writes into the tape input ring.
    float process (float y, const Tick& t) noexcept
    {
        (void) t;
        return y;
    }
};
