#pragma once

#include "../../Lanes.h"
#include "../../filters/Sections.h"

#include <cmath>
#include <cstdint>

// The filters around the tape: the half-band pair that runs the magnetisation at twice the rate
// (the half-sample interpolator before it, the decimator after it) and the clamped one-pole that
// darkens an under-biased or worn tape.
namespace hlr::tape
{
// The tape input ring the frame writes and the tape stages read: the electronics 16 samples back,
// the transport's dry path up to 1/32 s and 20 samples.
inline constexpr uint32_t inputRingSize = 8192;
inline constexpr uint32_t inputRingMask = inputRingSize - 1;

// Half-sample point midway between Z[n-9] and Z[n-8] of the tape input ring, plus the bias offset.
inline float halfSamplePoint (const float* Z, int32_t n, float offset) noexcept
{
    const auto z = [Z, n] (int j) { return Z[(uint32_t (n) - uint32_t (j)) & inputRingMask]; };
    return 0.62884915f * (z (8) + z (9)) - 0.18999003f * (z (7) + z (10)) + 0.09317811f * (z (6) + z (11))
         - 0.048502173f * (z (5) + z (12)) + 0.023978123f * (z (4) + z (13)) - 0.010417469f * (z (3) + z (14))
         + 0.0035354383f * (z (2) + z (15)) - 0.00063117826f * (z (1) + z (16)) + offset;
}

// The same from 16 contiguous entries, w[j] = Z[n - 16 + j]: the eight pair sums and their
// products four at a time (a difference is the sum with the negated product, bit for bit), then
// the running sum in the order written.
inline float halfSampleWindow (const float* w, float offset) noexcept
{
    static constexpr Lanes4 c1 = { 0.62884915f, -0.18999003f, 0.09317811f, -0.048502173f };
    static constexpr Lanes4 c2 = { 0.023978123f, -0.010417469f, 0.0035354383f, -0.00063117826f };
    // Pairs m = 1..8: z(9 - m) + z(8 + m), z(j) = w[16 - j].
    const Lanes4 q1 = c1 * (loadLanes (w + 8) + reversed (loadLanes (w + 4)));
    const Lanes4 q2 = c2 * (loadLanes (w + 12) + reversed (loadLanes (w)));
    return addInOrder (sumInOrder (q1), q2) + offset;
}

// The half-sample point of sample n: from the window when its 16 entries are contiguous, else
// entry by entry round the ring's end.
inline float halfSampleAt (const float* Z, int32_t n, float offset) noexcept
{
    const uint32_t from = (uint32_t (n) - 16u) & inputRingMask;
    return from <= inputRingSize - 16u ? halfSampleWindow (Z + from, offset) : halfSamplePoint (Z, n, offset);
}

// The pair's delay: the decimator's output describes the ring input of this many samples earlier.
inline constexpr int electronicsDelay = 20;

// Entries of the decimator's A (half-sample) and B (sample) rings: the 24 it reads, and room for
// the engine's recording, a sample ahead of the playback. The A ring is written twice,
// decimationRingSize apart, so the decimator's 24 are contiguous.
inline constexpr uint32_t decimationRingSize = 64;
inline constexpr uint32_t decimationRingMask = decimationRingSize - 1;

// Half-band decimation from 24 contiguous A entries, w[j] = A[n - 23 + j], and b = B[n - 12]: the
// result describes the ring input of 20 samples earlier. Pairs and products four at a time as in
// halfSampleWindow, the running sum in its fixed order.
inline float decimateWindow (const float* w, float b) noexcept
{
    static constexpr Lanes4 c1 = { 0.31675598f, -0.10141811f, 0.056098744f, -0.035397824f };
    static constexpr Lanes4 c2 = { 0.023242868f, -0.015281039f, 0.009830511f, -0.006073744f };
    static constexpr Lanes4 c3 = { 0.0035321352f, -0.0018798225f, 0.0008710414f, -0.0003112184f };
    // Pairs m = 1..12: a(12 - m) + a(11 + m), a(j) = w[23 - j].
    const Lanes4 q1 = c1 * (loadLanes (w + 12) + reversed (loadLanes (w + 8)));
    const Lanes4 q2 = c2 * (loadLanes (w + 16) + reversed (loadLanes (w + 4)));
    const Lanes4 q3 = c3 * (loadLanes (w + 20) + reversed (loadLanes (w)));
    return addInOrder (addInOrder (addInOrder (0.500061f * b, q1), q2), q3);
}

// Magnitude-matched one-pole with its zero held in [0, 0.95]; cosW is cos(2 pi fr / fs), a rate constant.
inline hlr::filters::MatchedOnePoleCoeffs designClampedOnePole (float f, float fr, float cosW, float fs) noexcept
{
    const float p = std::exp (-hlr::filters::twoPi * f / fs);
    const float ratio = fr / f;
    const float K = std::sqrt (1.0f - 2.0f * p * cosW + p * p) / (std::sqrt (1.0f + ratio * ratio) * (1.0f - p));
    return { p, hlr::filters::clampedMatchedZero (K, cosW) };
}

// Under-bias darkens the tape: 22000 Hz from bias 0.5 up, down to 7000 Hz at bias 0.
inline float biasCutoff (float biasS) noexcept { return 22000.0f - 30000.0f * std::fmax (0.0f, 0.5f - biasS); }
} // namespace hlr::tape
