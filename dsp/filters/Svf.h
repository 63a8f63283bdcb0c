#pragma once

#include "Sections.h"

#include <cmath>

// Linear trapezoidal state-variable section: one recursion, and the response shape chosen by the
// three output weights m0 (input), m1 (band-pass) and m2 (low-pass).
namespace hlr::filters
{
enum class SvfType { off, highPass, lowShelf, bell, highShelf, lowPass };

struct SvfCoeffs
{
    // The default passes the input untouched and leaves the states at rest.
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
};

// Every section frequency is held below 0.45 fs so the tangent stays finite at any rate.
inline float svfFrequency (float f, float fs) noexcept { return std::fmin (f, 0.45f * fs); }

inline SvfCoeffs svfFromGk (float g, float k, float m0, float m1, float m2) noexcept
{
    SvfCoeffs c;
    c.a1 = 1.0f / (1.0f + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    c.m0 = m0;
    c.m1 = m1;
    c.m2 = m2;
    return c;
}

// qOrK: the damping k for the high-pass, Q for the others. gainDb is used by the shelves and the bell.
inline SvfCoeffs designSvf (SvfType type, float f, float qOrK, float gainDb, float fs) noexcept
{
    if (type == SvfType::off)
        return {};

    const float t = std::tan (pi * svfFrequency (f, fs) / fs);
    const float A = std::pow (10.0f, gainDb / 40.0f);

    switch (type)
    {
        case SvfType::highPass:
            return svfFromGk (t, qOrK, 1.0f, -qOrK, -1.0f);
        case SvfType::lowShelf:
        {
            const float k = 1.0f / qOrK;
            return svfFromGk (t / std::sqrt (A), k, 1.0f, k * (A - 1.0f), A * A - 1.0f);
        }
        case SvfType::bell:
        {
            const float k = 1.0f / (qOrK * A);
            return svfFromGk (t, k, 1.0f, k * (A * A - 1.0f), 0.0f);
        }
        case SvfType::highShelf:
        {
            const float k = 1.0f / qOrK;
            return svfFromGk (t * std::sqrt (A), k, A * A, k * (1.0f - A) * A, 1.0f - A * A);
        }
        case SvfType::lowPass:
            return svfFromGk (t, 1.0f / qOrK, 0.0f, 0.0f, 1.0f);
        case SvfType::off:
            break;
    }
    return {};
}

// Eight sections in series as eight lanes (two vectors of four), skewed by a sample per section:
// at each step section j (lane j) takes sample s - j, its input the output lane j - 1 gave at the
// step before. Lane by lane the arithmetic of SvfState; a sample passes all eight in eight steps,
// but the steps follow one another after one section's latency, not eight.
struct SvfChain8
{
    using Lanes = hlr::Lanes4;
    using Index = hlr::LaneIndex4;

    struct Coeffs
    {
        Lanes a1[2], a2[2], a3[2], m0[2], m1[2], m2[2];
    };

    static Coeffs lanes (const SvfCoeffs (&c)[8]) noexcept
    {
        Coeffs k;
        for (int j = 0; j < 8; ++j)
        {
            k.a1[j / 4][j % 4] = c[j].a1;
            k.a2[j / 4][j % 4] = c[j].a2;
            k.a3[j / 4][j % 4] = c[j].a3;
            k.m0[j / 4][j % 4] = c[j].m0;
            k.m1[j / 4][j % 4] = c[j].m1;
            k.m2[j / 4][j % 4] = c[j].m2;
        }
        return k;
    }

    Lanes s1[2] {}, s2[2] {};
    Lanes last[2] {}; // the outputs of the step before, which feed the next

    void clear() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = Lanes {}; }

    // A run of samples a step at a time: begin(), then step s takes sample s of the run (0 from
    // s = count on) and gives back the output for sample s - 7. The run's length matters only to the last seven steps, which drain the chain: until
    // then any count above s will do.
    static constexpr int openRun = 0x7fffffff;

    void begin() noexcept { last[0] = last[1] = Lanes {}; }

    float step (const Coeffs& c, float x, int s, int count) noexcept
    {
        // Section j takes what section j - 1 gave at the step before; section 0 the new sample.
        const Lanes head = { x, x, x, x };
#if defined(__clang__)
        const Lanes in[2] = { __builtin_shufflevector (head, last[0], 0, 4, 5, 6),
                              __builtin_shufflevector (last[0], last[1], 3, 4, 5, 6) };
#else
        const Lanes in[2] = { __builtin_shuffle (head, last[0], Index { 0, 4, 5, 6 }),
                              __builtin_shuffle (last[0], last[1], Index { 3, 4, 5, 6 }) };
#endif
        for (int h = 0; h < 2; ++h)
        {
            const Lanes a = s1[h], b = s2[h];
            const Lanes u = in[h] - b;
            const Lanes bp = c.a1[h] * a + c.a2[h] * u;
            const Lanes lp = b + c.a2[h] * a + c.a3[h] * u;
            const Lanes n1 = 2.0f * bp - a;
            const Lanes n2 = 2.0f * lp - b;
            last[h] = c.m0[h] * in[h] + c.m1[h] * bp + c.m2[h] * lp;
            if (s >= 7 && s < count)
            {
                s1[h] = n1;
                s2[h] = n2;
            }
            else
            {
                // Filling or draining: only the sections holding a sample of the run move on.
                const Index lane = Index { 0, 1, 2, 3 } + 4 * h;
                const Index busy = (lane <= s) & (lane > s - count);
                s1[h] = busy ? n1 : a;
                s2[h] = busy ? n2 : b;
            }
        }
        return last[1][3];
    }
};

struct SvfState
{
    float s1 = 0.0f, s2 = 0.0f;

    void clear() noexcept { s1 = s2 = 0.0f; }

    float process (const SvfCoeffs& c, float x) noexcept
    {
        const float u = x - s2;
        const float bp = c.a1 * s1 + c.a2 * u;
        const float lp = s2 + c.a2 * s1 + c.a3 * u;
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
        return c.m0 * x + c.m1 * bp + c.m2 * lp;
    }
};
} // namespace hlr::filters
