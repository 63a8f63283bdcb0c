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
