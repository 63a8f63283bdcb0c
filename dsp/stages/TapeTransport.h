#pragma once

#include "../Controls.h"
#include "../Tick.h"

// Tape transport: wear, wow and flutter, hiss, saturation and Tape Mix against the delayed dry path.
struct TapeTransport
{
    void setRate (float fs) noexcept { (void) fs; }
    void clear() noexcept {}
    void prepareBlock (const Controls& c) noexcept { (void) c; }

    float process (float x, const float* tapeRing, float depthTarget, const Tick& t) noexcept
    {
        (void) tapeRing; (void) depthTarget; (void) t;
        return x;
    }
};
