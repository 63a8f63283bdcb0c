#pragma once

#include "../Controls.h"
#include "../Tick.h"

// Tape record side and playback electronics: hysteresis, bias, equaliser, machine level.
struct TapeElectronics
{
    void setRate (float fs) noexcept { (void) fs; }
    void clear() noexcept {}
    void prepareBlock (const Controls& c) noexcept { (void) c; }

    // Wow and flutter depth target of the latched machine variant, for the transport.
    float depthTarget() const noexcept { return 1.0f; }

    // tapeRing: the 8192-entry tape input ring, already written at n & 8191 this sample.
    float process (const float* tapeRing, const Tick& t) noexcept { return tapeRing[t.n & 8191]; }
};
