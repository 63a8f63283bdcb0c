#pragma once

#include "../../FastMath.h"

#include <cmath>
#include <cstdint>

// What a tick of the converter's clock needs: the phase that places it, the table reads at its
// fraction, the kept-taps slot and the code it holds.
namespace hlr::converter
{
inline constexpr int ringSize = 32;
inline constexpr int ringMask = ringSize - 1;
inline constexpr int taps = 32;
inline constexpr int entriesPerSample = 64;
// The converter's delay on every device: the tick reads the input 31 samples back.
inline constexpr uint32_t delay = 31;
// The input and converter rings reach back that far from the sample a step works on, and the
// engine writes them up to five samples ahead of the reconstruction that reads them.
inline constexpr int historySize = 64;
inline constexpr int historyMask = historySize - 1;

// Round to the nearest code, ties upward, codes -codesPerUnit .. codesPerUnit-1. NaN rounds to -1
// rather than escaping. The word scale is a power of two, so multiplying by its inverse is exact.
inline float quantise (float x, float codesPerUnit, float unitsPerCode, float top) noexcept
{
    const float code = std::floor (limit (x, -1.0f, 1.0f) * codesPerUnit + 0.5f) * unitsPerCode;
    return code < top ? code : top;
}

inline float quantise (float x, float codesPerUnit) noexcept
{
    return quantise (x, codesPerUnit, 1.0f / codesPerUnit, (codesPerUnit - 1.0f) / codesPerUnit);
}

// Position of a tick inside the interval that ends at this sample.
inline float tickFraction (int ifs, int32_t phasePrev, float rate) noexcept
{
    return limit (float (ifs - phasePrev) / rate, 1e-6f, 1.0f);
}

// Advances the phase by one sample; true when a tick falls in it. A machine faster than the host
// would otherwise let the phase climb without end, so it stays below int(fs).
inline bool advancePhase (int32_t& phase, int rateHz, int ifs) noexcept
{
    phase += rateHz;
    if (phase < ifs)
        return false;
    phase -= ifs;
    if (phase >= ifs)
        phase %= ifs;
    return true;
}

// 4-point Lagrange weights for entries i-1, i, i+1, i+2 at fraction f.
struct LagrangeWeights
{
    float w[4];

    explicit LagrangeWeights (float f) noexcept
    {
        w[0] = -f * (f - 1.0f) * (f - 2.0f) / 6.0f;
        w[1] = (f + 1.0f) * (f - 1.0f) * (f - 2.0f) * 0.5f;
        w[2] = -(f + 1.0f) * f * (f - 2.0f) * 0.5f;
        w[3] = (f + 1.0f) * f * (f - 1.0f) / 6.0f;
    }
};

// Kernel or step table read at position p (64 entries per sample).
inline float tableRead (const float* t, float p) noexcept
{
    p = limit (p, 1.0f, 2046.999f);
    const int i = int (p);
    const LagrangeWeights l (p - float (i));
    return l.w[0] * t[i - 1] + l.w[1] * t[i] + l.w[2] * t[i + 1] + l.w[3] * t[i + 2];
}

// x / d for every x below 2^18 as a multiply and a shift, bit for bit the integer quotient; the
// converter's phases stay below fs <= 192 kHz. An integer division every tick cost more than the
// rest of the tap lookup. With 2^L >= d and magic = ceil (2^(18 + L) / d), the product's error
// stays below x / 2^(18 + L) < 1 / d, too little to reach the next whole number.
struct ExactQuotient
{
    static constexpr uint32_t dividendLimit = 1u << 18;
    uint32_t magic = 1, shift = 0;

    static ExactQuotient by (int32_t d) noexcept
    {
        const uint64_t divisor = d > 1 ? uint64_t (d) : 1u;
        uint32_t bits = 0;
        while ((uint64_t (1) << bits) < divisor)
            ++bits;
        ExactQuotient q;
        q.shift = 18 + bits;
        q.magic = uint32_t (((uint64_t (1) << q.shift) + divisor - 1) / divisor);
        return q;
    }

    int32_t of (uint32_t x) const noexcept { return int32_t ((uint64_t (x) * magic) >> shift); }
};

// Taps 17..32 carry the part of the step that the held value of 16 samples ago already has.
inline constexpr float held16[taps] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
} // namespace hlr::converter
