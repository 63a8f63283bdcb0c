#pragma once

#include <cstdint>
#include <cstring>

// Control smoother: a one-pole low-pass whose output starts at the control's value.
// s = pole * ((x - x') * P + s'), value = x - s. P is 0 only on the first sample after a clear,
// so nothing ramps up from zero when the engine starts.
struct Smoother
{
    float s = 0.0f;
    float xPrev = 0.0f;

    void clear() noexcept { s = 0.0f; xPrev = 0.0f; }

    float step (float x, int P, float pole = 0.999f) noexcept
    {
        s = pole * ((x - xPrev) * float (P) + s);
        xPrev = x;
        return x - s;
    }

    // True when every further step with x returns x and leaves the state as it is: s has decayed
    // to exactly +0 (flush-to-zero ends the tail) and x is the value it last took, bit for bit.
    // A block's controls are fixed, so a smoother at rest at its start rests to its end.
    bool resting (float x) const noexcept
    {
        uint32_t a, b, c;
        std::memcpy (&a, &s, sizeof a);
        std::memcpy (&b, &x, sizeof b);
        std::memcpy (&c, &xPrev, sizeof c);
        return a == 0u && b == c;
    }
};
