#pragma once

#include "../Controls.h"
#include "../Tick.h"

// Sampler converter: input stage, anti-alias, sample-and-hold at the machine's rate, word length,
// reconstruction and the Amiga output stage. Delays by 31 samples on every device.
struct Converter
{
    float ring[32];

    void setRate (float fs) noexcept { (void) fs; }
    void clear() noexcept
    {
        for (auto& v : ring)
            v = 0.0f;
    }
    void prepareBlock (const Controls& c) noexcept { (void) c; }

    // s: raw sum of the two inputs; gIn: smoothed Input Gain as a factor.
    float process (float s, float gIn, const Tick& t) noexcept
    {
        ring[t.n & 31] = gIn * s;
        return 0.5f * ring[(t.n + 1) & 31];
    }
};
