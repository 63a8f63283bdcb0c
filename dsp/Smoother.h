#pragma once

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
};
