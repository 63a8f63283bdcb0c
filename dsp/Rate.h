#pragma once

#include <cmath>

namespace hlr
{
// Working rate: the host rate raised to at least 1 and limited to 192 kHz.
inline float workingRate (int sampleRate) noexcept
{
    return std::fmin (192000.0f, float (sampleRate < 1 ? 1 : sampleRate));
}

// The 8 ms one-pole shared by the repitch amount and the tape-stop mix.
inline float eightMsPole (float fs) noexcept { return std::exp (-125.0f / fs); }

// 10^(0.05 dB)
inline float dbToGain (float dB) noexcept { return std::pow (10.0f, 0.05f * dB); }
// One NaN or infinity would poison every filter and ring for good: it enters as silence.
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

// Nothing leaves the engine outside +-4, and nothing non-finite leaves it at all.
inline float safetyClamp (float x) noexcept { return std::isfinite (x) ? std::fmin (std::fmax (x, -4.0f), 4.0f) : 0.0f; }
} // namespace hlr
