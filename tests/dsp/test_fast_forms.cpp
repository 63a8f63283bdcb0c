// The faster forms the engine uses in place of library calls: how close they stay to the exact
// functions, and where they must give exactly the same bits.
#include "Rate.h"
#include "stages/Converter.h"
#include "tables/Tables.h"
#include "stages/TapeElectronics.h"
#include "stages/TapeTransport.h"
#include "TapeReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double floatUlp = 5.9604644775390625e-08; // 2^-24, half an ulp of 1

// Positive floats from lo up to hi, every `stride`-th representable one.
template <typename F>
void sweep (float lo, float hi, uint32_t stride, F&& f)
{
    uint32_t u, end;
    std::memcpy (&u, &lo, 4);
    std::memcpy (&end, &hi, 4);
    for (; u < end; u += stride)
    {
        float x;
        std::memcpy (&x, &u, 4);
        f (x);
    }
}
} // namespace

TEST (FastForms, LangevinTermsAreCorrectlyRoundedAboveTheSeriesThreshold)
{
    // Both sides of |Q| = 1, where the series in Q^2 hands over to the exponential, and far out.
    double worstL = 0.0, worstLp = 0.0;
    sweep (22.0f, 3.0e6f, 401, [&] (float he) {
        for (float h : { he, -he })
        {
            const long double Q = (long double) h / 22000.0L, a = std::fabs (Q);
            const long double coth = 1.0L + 2.0L / std::expm1 (2.0L * a);
            const long double L = (Q < 0 ? -1.0L : 1.0L) * (coth - 1.0L / a);
            const long double Lp = 1.0L - coth * coth + 1.0L / (a * a);
            const auto got = hlr::tape::langevinOf (h);
            worstL = std::fmax (worstL, (double) std::fabs ((got.L - L) / L));
            worstLp = std::fmax (worstLp, (double) std::fabs ((got.Lp - Lp) / Lp));
        }
    });
    EXPECT_LE (worstL, floatUlp);
    EXPECT_LE (worstLp, floatUlp);
}

TEST (FastForms, LangevinBelowTheThresholdIsTheGivenSeriesBitForBit)
{
    // |he| < 22 is exactly |he / 22000| < 0.001 in float.
    EXPECT_LT (std::nextafter (22.0f, 0.0f) / 22000.0f, 0.001f);
    EXPECT_GE (22.0f / 22000.0f, 0.001f);
    sweep (1.0e-30f, 22.0f, 1009, [] (float he) {
        for (float h : { he, -he })
        {
            volatile float opaque = h;
            const float Q = opaque / 22000.0f;
            const auto got = hlr::tape::langevinOf (h);
            ASSERT_EQ (got.L, Q / 3.0f - Q * Q * Q / 45.0f) << h;
            ASSERT_EQ (got.Lp, 1.0f / 3.0f - Q * Q / 15.0f) << h;
        }
    });
}

TEST (FastForms, SaturationStaysWithinTwoUlpsOfTanhfAndRoundsTheExactValue)
{
    int32_t worstUlps = 0;
    double worstRel = 0.0;
    sweep (1.0e-30f, 12.0f, 1009, [&] (float x) {
        for (float v : { x, -x })
        {
            const float got = hlr::tape::saturate (v), lib = std::tanh (v);
            int32_t g, l;
            std::memcpy (&g, &got, 4);
            std::memcpy (&l, &lib, 4);
            worstUlps = std::max (worstUlps, std::abs (g - l));
            const double exact = std::tanh ((double) v);
            worstRel = std::fmax (worstRel, std::fabs (got - exact) / std::fabs (exact));
        }
    });
    EXPECT_LE (worstUlps, 2);
    EXPECT_LE (worstRel, floatUlp);
    EXPECT_EQ (hlr::tape::saturate (0.0f), 0.0f);
    EXPECT_EQ (hlr::tape::saturate (30.0f), 1.0f);
    EXPECT_EQ (hlr::tape::saturate (-1.0e30f), -1.0f);
}

TEST (FastForms, InputStageExponentialGivesTheLibrarysBitsOverItsWholeRange)
{
    // The drive's tanh feeds the quantiser, so not an ulp may move. Every 7th float of [0, 18]
    // here (every one was checked when it was written), and the ends.
    int mismatches = 0;
    sweep (0.0f, 18.0f, 7, [&] (float x) { mismatches += hlr::expFloat (x) != std::exp (x); });
    EXPECT_EQ (mismatches, 0);
    for (float x : { 0.0f, 1.0e-30f, 0.8f, 17.999998f, 18.0f })
        EXPECT_EQ (hlr::expFloat (x), std::exp (x)) << x;
}

TEST (FastForms, GainCacheGivesTheSameBitsAsThePowerEveryTime)
{
    hlr::DbGainCache cache;
    const float values[] = { 0.0f, 0.0f, -24.0f, 3.5f, 3.5f, 3.5000002f, 24.0f, -0.0f, 0.0f, -6.0f };
    for (float dB : values)
        EXPECT_EQ (cache (dB), hlr::dbToGain (dB)) << dB;
    cache.clear();
    EXPECT_EQ (cache (12.0f), hlr::dbToGain (12.0f));
}

TEST (FastForms, QuotientByMultiplyIsTheIntegerQuotientBelowTheLimit)
{
    // The grids machines and hosts make (gcd of the two rates), and awkward ones up to the limit.
    for (int32_t d : { 1, 2, 3, 7, 50, 160, 200, 441, 1000, 4410, 14700, 22050, 44100, 48000, 96000, 192000, 262143 })
    {
        const auto q = hlr::converter::ExactQuotient::by (d);
        for (uint32_t x = 0; x < hlr::converter::ExactQuotient::dividendLimit; ++x)
            ASSERT_EQ (q.of (x), int32_t (x) / d) << x << " / " << d;
    }
}

TEST (FastForms, KeptConverterTapsGiveTheSameBitsAsComputedOnes)
{
    // Machines whose phases repeat keep each phase's taps; a converter that recomputes every tick
    // must agree bit for bit, across machine changes that move the phase onto another grid. At
    // 88.2 kHz the S900 (40 kHz) and the S612 (32 kHz) share the grid of 200: the same phase means
    // other taps.
    hlr::tables::fillTables();
    auto kept = std::make_unique<Converter>(), computed = std::make_unique<Converter>();
    for (auto* c : { kept.get(), computed.get() })
    {
        c->setRate (88200.0f);
        c->clear();
    }
    const float devices[] = { 2.0f, 5.0f, 2.0f, 1.0f, 4.0f, 6.0f, 5.0f, 1.0f };
    uint32_t seed = 1;
    int32_t n = 0;
    for (float device : devices)
    {
        Controls c {};
        c.device = device;
        c.s1000Rate = device == 1.0f && n > 0 ? 1.0f : 0.0f;
        kept->prepareBlock (c);
        computed->prepareBlock (c);
        computed->tapsKept = false;
        for (int i = 0; i < 6000; ++i, ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const float x = 0.9f * float (int32_t (seed)) * 4.656613e-10f;
            const float a = kept->process (x, 1.0f, Tick { n == 0 ? 0 : 1, n, n });
            const float b = computed->process (x, 1.0f, Tick { n == 0 ? 0 : 1, n, n });
            ASSERT_EQ (std::memcmp (&a, &b, sizeof a), 0) << "device " << device << ", sample " << n;
        }
    }
}

TEST (FastForms, WindowedHalfBandFiltersGiveTheSameBitsAsTheWrittenForms)
{
    // Random rings with exact zeros of both signs among the values; every ring position, so the
    // ring forms wrap where the windows do not.
    uint32_t seed = 5;
    const auto value = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t pick = seed >> 28;
        return pick == 0 ? 0.0f : pick == 1 ? -0.0f : float (int32_t (seed)) * 4.656613e-10f;
    };
    std::vector<float> Z (8192);
    float A[32], B[32];
    for (int round = 0; round < 40; ++round)
    {
        for (auto& z : Z)
            z = value();
        for (int j = 0; j < 32; ++j)
        {
            A[j] = value();
            B[j] = value();
        }
        for (int32_t n = 16; n < 8192; n += 37)
        {
            const float offset = round % 2 == 0 ? 0.0f : value();
            const float a = hlr::tape::halfSampleWindow (Z.data() + n - 16, offset);
            const float b = hlr::tape::halfSamplePoint (Z.data(), n, offset);
            ASSERT_EQ (std::memcmp (&a, &b, sizeof a), 0) << n;
        }
        for (int32_t n = 0; n < 32; ++n)
        {
            float w[24];
            for (int j = 0; j < 24; ++j)
                w[j] = A[(n - 23 + j) & 31];
            const float a = hlr::tape::decimateWindow (w, B[(n - 12) & 31]);
            const float b = hlr::tape::decimate (A, B, n);
            ASSERT_EQ (std::memcmp (&a, &b, sizeof a), 0) << n;
        }
    }
}
