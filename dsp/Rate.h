#pragma once

#include "FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace hlr
{
inline constexpr int maxWorkingRate = 192000;

// Working rate: the host rate raised to at least 1 and limited to the highest working rate.
inline float workingRate (int sampleRate) noexcept
{
    return std::fmin (float (maxWorkingRate), float (sampleRate < 1 ? 1 : sampleRate));
}

// The stretch's capture and the tape stop's recording each hold 10 s at the highest working rate.
inline constexpr int tenSecondBufferSize = 10 * maxWorkingRate;

// The 8 ms one-pole shared by the repitch amount and the tape-stop mix.
inline float eightMsPole (float fs) noexcept { return std::exp (-125.0f / fs); }

// 10^(0.05 dB)
inline float dbToGain (float dB) noexcept { return std::pow (10.0f, 0.05f * dB); }
// Bitwise equality: the key test of the caches below (a float compare would also merge 0 and -0).
inline bool sameBits (float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

// dbToGain of a smoothed control, recomputed only while the value moves: a settled smoother rests
// on exactly the same float, so the power is skipped without changing a bit.
struct DbGainCache
{
    float dB = std::numeric_limits<float>::quiet_NaN();
    float gain = 1.0f;

    void clear() noexcept { dB = std::numeric_limits<float>::quiet_NaN(); }

    float operator() (float x) noexcept
    {
        if (! sameBits (x, dB))
        {
            dB = x;
            gain = dbToGain (x);
        }
        return gain;
    }
};

// Flush-to-zero and denormals-are-zero for the scope of a compute call, then the caller's mode
// again: a decaying recursion must never crawl through denormals, whatever mode the host runs in.
struct NoDenormals
{
#if defined(__SSE__)
    const unsigned saved = _mm_getcsr();
    NoDenormals() noexcept { _mm_setcsr (saved | 0x8040u); }
    ~NoDenormals() { _mm_setcsr (saved); }
#endif
};

// One NaN or infinity would poison every filter and ring for good: it enters as silence.
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

// Nothing leaves the engine outside +-4, and nothing non-finite leaves it at all.
inline float safetyClamp (float x) noexcept
{
    return std::isfinite (x) ? clampTo (x, -4.0f, 4.0f) : 0.0f;
}
} // namespace hlr
