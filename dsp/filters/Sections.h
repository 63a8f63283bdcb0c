#pragma once

#include "../Lanes.h"

#include <cmath>

// Filter sections shared by the converter and the tape stages. Each design is a pure function from
// analogue parameters to coefficients; each section type keeps only its own state, so tests can
// check designs by their numbers and stages can run many instances of one design.
namespace hlr::filters
{
inline constexpr float pi = 3.14159265358979f;
inline constexpr float twoPi = 6.28318530717959f;

// Bilinear pre-warping constant from the pre-warp argument pi*f. A design at or above half the
// rate has no bilinear image (c <= 0 puts the poles outside the unit circle), so it is made at
// 0.45 fs instead; every design below half the rate is untouched.
inline float prewarpFromArg (float piF, float fs) noexcept
{
    const float arg = piF < 0.5f * pi * fs ? piF : 0.45f * pi * fs;
    return 1.0f / std::tan (arg / fs);
}
// Same for a section designed at f.
inline float prewarp (float f, float fs) noexcept { return prewarpFromArg (pi * f, fs); }

//==============================================================================
// Second-order section, direct coefficients: y = n0 x + n1 x' + n2 x'' - d1 y' - d2 y''.
struct Biquad
{
    float n0 = 1.0f, n1 = 0.0f, n2 = 0.0f, d1 = 0.0f, d2 = 0.0f;
};

// tf2s: H(s) = (b2 s^2 + b1 s + b0) / (s^2 + a1 s + a0), s normalised to the design frequency.
inline Biquad tf2s (float b2, float b1, float b0, float a1, float a0, float c) noexcept
{
    const float c2 = c * c;
    const float d = a0 + a1 * c + c2;
    return { (b0 + b1 * c + b2 * c2) / d,
             2.0f * (b0 - b2 * c2) / d,
             (b0 - b1 * c + b2 * c2) / d,
             2.0f * (a0 - c2) / d,
             (a0 - a1 * c + c2) / d };
}

// tf1s: H(s) = (b1 s + b0) / (s + a0), as a section with n2 = d2 = 0.
inline Biquad tf1s (float b1, float b0, float a0, float c) noexcept
{
    const float d = a0 + c;
    return { (b0 + b1 * c) / d, (b0 - b1 * c) / d, 0.0f, (a0 - c) / d, 0.0f };
}

// Transposed direct form II state.
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;

    void clear() noexcept { s1 = s2 = 0.0f; }

    float process (const Biquad& b, float x) noexcept
    {
        const float y = b.n0 * x + s1;
        s1 = b.n1 * x - b.d1 * y + s2;
        s2 = b.n2 * x - b.d2 * y;
        return y;
    }
};

//==============================================================================
// Bilinear one-pole low-pass and high-pass at f (c = prewarp (f, fs)).
struct OnePole
{
    float x1 = 0.0f, y1 = 0.0f;

    void clear() noexcept { x1 = y1 = 0.0f; }

    float lowpass (float c, float x) noexcept
    {
        const float y = (x + x1 - (1.0f - c) * y1) / (1.0f + c);
        x1 = x;
        y1 = y;
        return y;
    }

    float highpass (float c, float x) noexcept
    {
        const float y = (c * (x - x1) - (1.0f - c) * y1) / (1.0f + c);
        x1 = x;
        y1 = y;
        return y;
    }
};

//==============================================================================
// DC blocker at f: w = pi f / fs; y = (gate (x - x') + (1 - w) y') / (1 + w).
// The gate lets a stage hold the output at rest during a warm-up without a step afterwards.
struct DcBlocker
{
    float x1 = 0.0f, y1 = 0.0f;

    static float coefficient (float f, float fs) noexcept { return pi * f / fs; }

    void clear() noexcept { x1 = y1 = 0.0f; }

    float process (float w, float x, float gate = 1.0f) noexcept
    {
        const float y = ((x - x1) * gate + (1.0f - w) * y1) / (1.0f + w);
        x1 = x;
        y1 = y;
        return y;
    }
};

//==============================================================================
// Zero that makes a one-zero section (1 + z e^-jw) / (1 + z) supply the magnitude factor K at w.
inline float matchedZero (float K, float cosW) noexcept
{
    const float K2 = K * K;
    const float A = cosW - K2;
    const float D = 1.0f - K2;
    const float delta = std::sqrt (std::fmax (0.0f, A * A - D * D));
    const float first = -(A + delta) / D;
    if (first >= 0.0f && first < 1.0f)
        return first;
    return (delta - A) / D;
}

// The zero as some stages use it: kept inside [0, 0.95].
inline float clampedMatchedZero (float K, float cosW) noexcept
{
    return std::fmin (std::fmax (matchedZero (K, cosW), 0.0f), 0.95f);
}

// Magnitude-matched one-pole low-pass at f, matched to the analogue one-pole at fr.
struct MatchedOnePoleCoeffs
{
    float p = 0.0f, z = 0.0f;
};

inline float matchedReference (float fs) noexcept { return std::fmin (0.4f * fs, 20000.0f); }

inline MatchedOnePoleCoeffs designMatchedOnePole (float f, float fr, float fs) noexcept
{
    const float p = std::exp (-twoPi * f / fs);
    const float cosW = std::cos (twoPi * fr / fs);
    const float ratio = fr / f;
    const float K = std::sqrt (1.0f - 2.0f * p * cosW + p * p) / (std::sqrt (1.0f + ratio * ratio) * (1.0f - p));
    return { p, matchedZero (K, cosW) };
}

struct MatchedOnePole
{
    float x1 = 0.0f, y1 = 0.0f;

    void clear() noexcept { x1 = y1 = 0.0f; }

    float process (const MatchedOnePoleCoeffs& k, float x) noexcept
    {
        const float y = k.p * y1 + (1.0f - k.p) * (x + k.z * x1) / (1.0f + k.z);
        x1 = x;
        y1 = y;
        return y;
    }
};

//==============================================================================
// Impulse-invariant two-pole for the analogue pair -sigma +/- j omega, unity DC gain,
// with a zero that matches the analogue magnitude at fr.
struct TwoPoleCoeffs
{
    float b = 0.0f;  // 2 r cos(theta)
    float a = 0.0f;  // r^2
    float G = 1.0f;  // DC normalisation 1 - b + a
    float z = 0.0f;
};

// |1 - b e^-jw + a e^-2jw|
inline float allPoleDenominatorMagnitude (float b, float a, float w) noexcept
{
    const float re = 1.0f - b * std::cos (w) + a * std::cos (2.0f * w);
    const float im = b * std::sin (w) - a * std::sin (2.0f * w);
    return std::sqrt (re * re + im * im);
}

inline TwoPoleCoeffs designTwoPoleWithMagnitude (float sigma, float omega, float analogueMagnitude, float fr, float fs) noexcept
{
    const float r = std::exp (-sigma / fs);
    const float theta = omega / fs;
    TwoPoleCoeffs k;
    k.b = 2.0f * r * std::cos (theta);
    k.a = r * r;
    k.G = 1.0f - k.b + k.a;
    const float w = twoPi * fr / fs;
    const float K = analogueMagnitude * allPoleDenominatorMagnitude (k.b, k.a, w) / k.G;
    k.z = matchedZero (K, std::cos (w));
    return k;
}

inline TwoPoleCoeffs designTwoPole (float sigma, float omega, float fr, float fs) noexcept
{
    const float wr = twoPi * fr;
    const float m2 = sigma * sigma + omega * omega;
    const float re = m2 - wr * wr;
    const float im = 2.0f * sigma * wr;
    return designTwoPoleWithMagnitude (sigma, omega, m2 / std::sqrt (re * re + im * im), fr, fs);
}

struct TwoPole
{
    float v1 = 0.0f, v2 = 0.0f;

    void clear() noexcept { v1 = v2 = 0.0f; }

    float process (const TwoPoleCoeffs& k, float x) noexcept
    {
        const float v = x + k.b * v1 - k.a * v2;
        const float y = k.G * (v + k.z * v1) / (1.0f + k.z);
        v2 = v1;
        v1 = v;
        return y;
    }

    // The LED filter's form: the output is taken from the delayed states, one sample later.
    float processDelayed (const TwoPoleCoeffs& k, float x) noexcept
    {
        const float y = k.G * (v1 + k.z * v2) / (1.0f + k.z);
        const float v = x + k.b * v1 - k.a * v2;
        v2 = v1;
        v1 = v;
        return y;
    }
};

// The Amiga LED filter: f0 3090.53 Hz, Q 0.66.
inline TwoPoleCoeffs designLed (float fs) noexcept
{
    const float fr = matchedReference (fs);
    const float u = fr * 0.00032356911f;
    const float v = fr * 0.00049025624f;
    const float mag = 1.0f / std::sqrt ((1.0f - u * u) * (1.0f - u * u) + v * v);
    return designTwoPoleWithMagnitude (14710.889f, 12675.289f, mag, fr, fs);
}

// Four-pole low-pass at fa: two impulse-invariant sections, reference fixed at 0.4 fs.
struct FourPoleCoeffs
{
    TwoPoleCoeffs first, second;
};

inline FourPoleCoeffs designFourPole (float fa, float fs) noexcept
{
    const float fr = 0.4f * fs;
    return { designTwoPole (2.0477209f * fa, std::sqrt (std::fmax (6.500896f * fa * fa, 1.0f)), fr, fs),
             designTwoPole (0.8481937f * fa, std::sqrt (std::fmax (37.889996f * fa * fa, 1.0f)), fr, fs) };
}

struct FourPole
{
    TwoPole first, second;

    void clear() noexcept { first.clear(); second.clear(); }

    float process (const FourPoleCoeffs& k, float x) noexcept
    {
        return second.process (k.second, first.process (k.first, x));
    }
};

//==============================================================================
// The same transfer functions as second-order sections, for running many of them side by side.
inline constexpr Biquad identitySection {};

inline Biquad onePoleLowpassSection (float c) noexcept
{
    const float g = 1.0f / (1.0f + c);
    return { g, g, 0.0f, (1.0f - c) / (1.0f + c), 0.0f };
}

inline Biquad onePoleHighpassSection (float c) noexcept
{
    const float g = c / (1.0f + c);
    return { g, -g, 0.0f, (1.0f - c) / (1.0f + c), 0.0f };
}

inline Biquad matchedOnePoleSection (const MatchedOnePoleCoeffs& k) noexcept
{
    const float g = (1.0f - k.p) / (1.0f + k.z);
    return { g, g * k.z, 0.0f, -k.p, 0.0f };
}

inline Biquad twoPoleSection (const TwoPoleCoeffs& k) noexcept
{
    const float g = k.G / (1.0f + k.z);
    return { g, g * k.z, 0.0f, -k.b, k.a };
}

// The LED form: one sample later.
inline Biquad delayedTwoPoleSection (const TwoPoleCoeffs& k) noexcept
{
    const float g = k.G / (1.0f + k.z);
    return { 0.0f, g, g * k.z, -k.b, k.a };
}

//==============================================================================
// L independent chains of D sections each, four lanes to a vector, so one sample of every chain
// is a handful of vector operations. Short chains are padded with identity sections, which pass
// their input unchanged, bit for bit. Each chain ends with its own gain. Lane by lane the
// arithmetic is exactly that of BiquadState.
using hlr::Lanes4;

template <int L, int D>
struct SectionBankCoeffs
{
    static_assert (L % 4 == 0, "lanes come in fours");
    static constexpr int G = L / 4;
    Lanes4 n0[D][G], n1[D][G], n2[D][G], d1[D][G], d2[D][G];
    Lanes4 gain[G];

    SectionBankCoeffs() noexcept
    {
        for (int l = 0; l < L; ++l)
        {
            setGain (l, 1.0f);
            for (int d = 0; d < D; ++d)
                set (l, d, identitySection);
        }
    }

    void set (int lane, int depth, const Biquad& b) noexcept
    {
        const int g = lane / 4, e = lane % 4;
        n0[depth][g][e] = b.n0;
        n1[depth][g][e] = b.n1;
        n2[depth][g][e] = b.n2;
        d1[depth][g][e] = b.d1;
        d2[depth][g][e] = b.d2;
    }

    void setGain (int lane, float g) noexcept { gain[lane / 4][lane % 4] = g; }

    // Fills a lane from depth `from` on with the sections of a cascade, and takes its gain.
    template <int N>
    void setChain (int lane, int from, const Biquad (&sections)[N], float g = 1.0f) noexcept
    {
        static_assert (N <= D, "chain longer than the bank");
        for (int i = 0; i < N; ++i)
            set (lane, from + i, sections[i]);
        setGain (lane, g);
    }
};

template <int L, int D>
struct SectionBank
{
    static constexpr int G = L / 4;
    Lanes4 s1[D][G], s2[D][G];

    void clear() noexcept
    {
        for (int d = 0; d < D; ++d)
            for (int g = 0; g < G; ++g)
                s1[d][g] = s2[d][g] = Lanes4 {};
    }

    // x holds one input per lane and receives the outputs.
    void process (const SectionBankCoeffs<L, D>& k, float* x) noexcept
    {
        Lanes4 v[G];
        for (int g = 0; g < G; ++g)
            v[g] = Lanes4 { x[4 * g], x[4 * g + 1], x[4 * g + 2], x[4 * g + 3] };
        for (int d = 0; d < D; ++d)
            for (int g = 0; g < G; ++g)
            {
                const Lanes4 in = v[g];
                const Lanes4 y = k.n0[d][g] * in + s1[d][g];
                s1[d][g] = k.n1[d][g] * in - k.d1[d][g] * y + s2[d][g];
                s2[d][g] = k.n2[d][g] * in - k.d2[d][g] * y;
                v[g] = y;
            }
        for (int g = 0; g < G; ++g)
        {
            const Lanes4 out = v[g] * k.gain[g];
            for (int e = 0; e < 4; ++e)
                x[4 * g + e] = out[e];
        }
    }
};
} // namespace hlr::filters
