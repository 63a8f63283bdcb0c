/*
 * Holds analogue prototypes of the converter filters as rows of numbers and turns them into
 * digital cascades. Each design function prewarps a frequency, maps every row through the bilinear
 * transform into a Biquad, and may set one final gain. Cascade runs those sections in order, each
 * with its own state, then scales by the gain. Coefficients and state are kept apart, so one
 * design can drive many cascades.
 */
#pragma once

#include "Sections.h"

// Analogue prototypes of the converter filters, as data, and the cascades built from them.
namespace hlr::filters
{
// Arguments for tf2s: (b2 s^2 + b1 s + b0) / (s^2 + a1 s + a0), with s normalised to the design
// frequency.
struct PrototypeRow
{
    float b2, b1, b0, a1, a0;
};

// Sixth-order elliptic low-pass (DC gain 0.977237, -0.2 dB).
inline constexpr PrototypeRow lowpass6eRows[3] = {
    { 0.0001f, 0.0f, 0.0004332272f, 0.78241307f, 0.2452915f },
    { 1.0f, 0.0f, 7.6217313f, 0.51247865f, 0.6896214f },
    { 1.0f, 0.0f, 53.53615f, 0.16840488f, 1.0693583f },
};

// S1000 eighth-order elliptic at 18932 Hz, then a gain.
inline constexpr float s1000EllipticArg = 59476.633f;
// Applied once, after all four sections.
inline constexpr float s1000EllipticGain = 0.0063095735f;
inline constexpr PrototypeRow s1000EllipticRows[4] = {
    { 1.0f, 0.0f, 1.1926129f, 1.0706222f, 0.42826182f },
    { 1.0f, 0.0f, 1.3712701f, 0.5272323f, 0.75953f },
    { 1.0f, 0.0f, 2.2402143f, 0.18564434f, 0.9633727f },
    { 1.0f, 0.0f, 13.917935f, 0.043092553f, 1.0336596f },
};

// S1000 half-rate filter: fifth-order elliptic at 9423.65 Hz (two second-order rows and one
// first-order row: b1, b0, a0), a dip at 10894.3 Hz, then a gain.
inline constexpr float s1000HalfRateArg = 29605.285f;
inline constexpr float s1000HalfRateDipArg = 34225.453f;
inline constexpr float s1000HalfRateGain = 0.1813587f;
inline constexpr PrototypeRow s1000HalfRateRows[2] = {
    { 1.0f, 0.0f, 1.6428056f, 0.78147286f, 0.8801647f },
    { 1.0f, 0.0f, 3.3114352f, 0.16774552f, 1.1209259f },
};
// Passed to tf1s as b1, b0, a0; b0 equals a0, so the section's DC gain is exactly 1.
inline constexpr float s1000HalfRateFirstOrder[3] = { 0.0f, 0.7496901f, 0.7496901f };
// At the dip's own frequency (s = j) the gain is b1 / a1, about 0.1296 / 0.2585 = 0.50.
inline constexpr PrototypeRow s1000HalfRateDipRow = { 1.0f, 0.12956548f, 1.0f, 0.25851712f, 1.0f };

// S1000 presence bells at 12601 Hz and 14999 Hz.
inline constexpr float s1000PresenceArgs[2] = { 39587.21f, 47120.75f };
// At each centre the gain is b1 / a1: about 1.40 for the first bell and 0.60 for the second.
inline constexpr PrototypeRow s1000PresenceRows[2] = {
    { 1.0f, 0.6503971f, 1.0f, 0.46417165f, 1.0f },
    { 1.0f, 0.3595806f, 1.0f, 0.5960686f, 1.0f },
};

//==============================================================================
template <int N>
struct CascadeCoeffs
{
    Biquad section[N];
    // Stays 1 for designs that set no gain, so their output is not scaled.
    float gain = 1.0f;
};

template <int N>
struct Cascade
{
    BiquadState state[N];

    void clear() noexcept
    {
        for (auto& s : state)
            s.clear();
    }

    // The sections run from 0 to N-1 in order; the gain comes only after the last one.
    float process (const CascadeCoeffs<N>& k, float x) noexcept
    {
        for (int i = 0; i < N; ++i)
            x = state[i].process (k.section[i], x);
        return x * k.gain;
    }
};

inline Biquad designRow (const PrototypeRow& r, float c) noexcept { return tf2s (r.b2, r.b1, r.b0, r.a1, r.a0, c); }

inline CascadeCoeffs<3> designLowpass6e (float f, float fs) noexcept
{
    // A cutoff at or above half the rate is designed at 0.45 fs instead.
    const float c = prewarp (f, fs);
    CascadeCoeffs<3> k;
    for (int i = 0; i < 3; ++i)
        k.section[i] = designRow (lowpass6eRows[i], c);
    return k;
}

inline CascadeCoeffs<4> designS1000Elliptic (float fs) noexcept
{
    const float c = prewarpFromArg (s1000EllipticArg, fs);
    CascadeCoeffs<4> k;
    for (int i = 0; i < 4; ++i)
        k.section[i] = designRow (s1000EllipticRows[i], c);
    k.gain = s1000EllipticGain;
    return k;
}

inline CascadeCoeffs<4> designS1000HalfRate (float fs) noexcept
{
    const float c = prewarpFromArg (s1000HalfRateArg, fs);
    CascadeCoeffs<4> k;
    k.section[0] = designRow (s1000HalfRateRows[0], c);
    k.section[1] = designRow (s1000HalfRateRows[1], c);
    // A first-order section in a Biquad slot, with n2 and d2 left at 0.
    k.section[2] = tf1s (s1000HalfRateFirstOrder[0], s1000HalfRateFirstOrder[1], s1000HalfRateFirstOrder[2], c);
    // The dip gets its own prewarp constant because its centre frequency differs from the
    // elliptic's.
    k.section[3] = designRow (s1000HalfRateDipRow, prewarpFromArg (s1000HalfRateDipArg, fs));
    k.gain = s1000HalfRateGain;
    return k;
}

inline CascadeCoeffs<2> designS1000Presence (float fs) noexcept
{
    CascadeCoeffs<2> k;
    // Each bell is prewarped at its own frequency, and the gain stays 1.
    for (int i = 0; i < 2; ++i)
        k.section[i] = designRow (s1000PresenceRows[i], prewarpFromArg (s1000PresenceArgs[i], fs));
    return k;
}
} // namespace hlr::filters
