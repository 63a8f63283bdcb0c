/*
 * Checks the filter designs and the running forms built on them. The helpers work out each
 * biquad's response on the unit circle from its coefficients, so gains are checked analytically
 * rather than by running samples. The design tests compare coefficients and DC or centre gains
 * with fixed worked values. A stability sweep then checks every design over rates from 8 kHz to
 * 192 kHz. The last tests check that the generic section state, the multi-lane section bank and
 * the skewed eight-section SVF chain match the direct recursions or serial states they stand in
 * for.
 */
#include "filters/Prototypes.h"
#include "filters/Sections.h"
#include "filters/Svf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace hlr::filters;

namespace
{
using cd = std::complex<double>;

// Evaluates (n0 + n1 z^-1 + n2 z^-2) / (1 + d1 z^-1 + d2 z^-2) in double with z^-1 = e^-jw. The
// leading denominator coefficient is taken as 1. At w = 0 this reduces to the DC gain
// (n0+n1+n2)/(1+d1+d2).
cd response (const Biquad& b, double w)
{
    const cd z1 = std::polar (1.0, -w), z2 = z1 * z1;
    return (double (b.n0) + double (b.n1) * z1 + double (b.n2) * z2) / (1.0 + double (b.d1) * z1 + double (b.d2) * z2);
}

// Multiplies the complex responses before taking the magnitude, so the overall gain and every
// section are included.
template <int N>
double magnitude (const CascadeCoeffs<N>& k, double w)
{
    cd h = k.gain;
    for (const auto& s : k.section)
        h *= response (s, w);
    return std::abs (h);
}

double magnitude (const Biquad& b, double w) { return std::abs (response (b, w)); }

// Radians per sample: f = fs/2 gives pi.
double omega (double f, double fs) { return 2.0 * M_PI * f / fs; }

// Poles of 1 + d1 z^-1 + d2 z^-2 strictly inside the unit circle.
bool stable (const Biquad& b) { return std::fabs (b.d2) < 1.0f && std::fabs (b.d1) < 1.0f + b.d2; }
} // namespace

TEST (Filters, MagnitudeMatchedOnePoleWorkedNumbers)
{
    // Cut-off 22 kHz at 48 kHz: unity at DC, the analogue one-pole's magnitude at 19.2 kHz.
    const auto k = designMatchedOnePole (22000.0f, matchedReference (48000.0f), 48000.0f);
    const Biquad b = matchedOnePoleSection (k);
    EXPECT_NEAR (magnitude (b, 0.0), 1.0, 1e-6);
    // The analogue one-pole magnitude is 1/sqrt(1+(f/fc)^2). Here 19200/22000 = 0.8727, squared
    // 0.7617, and sqrt(1.7617) = 1.3273 gives 0.7534, the fixed value on the next line.
    EXPECT_NEAR (magnitude (b, omega (19200.0, 48000.0)), 1.0 / std::sqrt (1.0 + std::pow (19200.0 / 22000.0, 2.0)), 1e-5);
    EXPECT_NEAR (magnitude (b, omega (19200.0, 48000.0)), 0.7534, 1e-4);

    // Each case pairs a cut-off with the pole p and zero z expected from the 48 kHz design. The
    // 2e-6 tolerance allows for float coefficients.
    struct Case { float f, p, z; };
    for (const Case c : { Case { 4420.97f, 0.560625f, 0.155128f }, Case { 34419.32f, 0.0110483f, 0.0645751f } })
    {
        const auto m = designMatchedOnePole (c.f, matchedReference (48000.0f), 48000.0f);
        EXPECT_NEAR (m.p, c.p, 2e-6) << c.f;
        EXPECT_NEAR (m.z, c.z, 2e-6) << c.f;
    }
}

TEST (Filters, ImpulseInvariantWorkedNumbers)
{
    // The four-pole design comes back as two two-pole sections, and each section's z and G are
    // pinned separately.
    const auto fp = designFourPole (16378.8f, 48000.0f);
    EXPECT_NEAR (fp.first.z, 0.33115f, 2e-5);
    EXPECT_NEAR (fp.second.z, 0.45303f, 2e-5);
    EXPECT_NEAR (fp.first.G, 0.60600f, 2e-5);
    EXPECT_NEAR (fp.second.G, 2.31702f, 2e-5);
    // Each section has unity DC gain.
    EXPECT_NEAR (magnitude (twoPoleSection (fp.first), 0.0), 1.0, 1e-5);
    EXPECT_NEAR (magnitude (twoPoleSection (fp.second), 0.0), 1.0, 1e-5);

    // The LED design depends only on the rate, and its delayed section must also pass DC at unity.
    const auto led = designLed (48000.0f);
    EXPECT_NEAR (led.G, 0.120705f, 2e-6);
    EXPECT_NEAR (led.z, 0.326493f, 2e-6);
    EXPECT_NEAR (magnitude (delayedTwoPoleSection (led), 0.0), 1.0, 1e-5);
}

TEST (Filters, PrototypeGains)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        // The cut-off is min(0.45 fs, 20000): 19845 Hz at 44.1 kHz and 20000 Hz at both 48 and 96
        // kHz. The DC gain 0.977237 is -0.2 dB.
        EXPECT_NEAR (magnitude (designLowpass6e (std::fmin (0.45f * fs, 20000.0f), fs), 0.0), 0.977237, 2e-5) << fs;
        EXPECT_NEAR (magnitude (designS1000Elliptic (fs), 0.0), 0.99325, 2e-5) << fs;
        EXPECT_NEAR (magnitude (designS1000HalfRate (fs), 0.0), 1.0, 2e-5) << fs;

        // The half-rate dip alone at its centre, and the presence bells at theirs.
        const Biquad dip = designRow (s1000HalfRateDipRow, prewarpFromArg (s1000HalfRateDipArg, fs));
        // 0.50119 is 10^(-6/20), so the next line checks the same point as -6 dB. The centre stays
        // at 10894.3 Hz at every rate.
        EXPECT_NEAR (magnitude (dip, omega (10894.3, fs)), 0.50119, 2e-5) << fs;
        EXPECT_NEAR (20.0 * std::log10 (magnitude (dip, omega (10894.3, fs))), -6.0, 0.01);
        const auto bells = designS1000Presence (fs);
        // Each bell is measured alone at its own centre, not as a cascade, so one bell's skirt
        // cannot mask the other.
        EXPECT_NEAR (20.0 * std::log10 (magnitude (bells.section[0], omega (12601.0, fs))), 2.93, 0.01) << fs;
        EXPECT_NEAR (20.0 * std::log10 (magnitude (bells.section[1], omega (14999.0, fs))), -4.39, 0.01) << fs;
    }
}

TEST (Filters, PrewarpHoldsBelowHalfRateAndGuardsAboveIt)
{
    // At 1 kHz and 48 kHz, tan(pi/48) = 0.06554, so the result is about 15.26.
    EXPECT_FLOAT_EQ (prewarp (1000.0f, 48000.0f), 1.0f / std::tan (pi * 1000.0f / 48000.0f));
    EXPECT_FLOAT_EQ (prewarp (23999.0f, 48000.0f), 1.0f / std::tan (pi * 23999.0f / 48000.0f));
    // As f nears fs/2, 1/tan falls toward 0 from above; at fs/2 it would be 0 and beyond that
    // negative.
    EXPECT_GT (prewarp (23999.0f, 48000.0f), 0.0f);
    // At or above half the rate the section is made at 0.45 fs rather than turning unstable.
    for (float f : { 24000.0f, 30000.0f, 96000.0f })
        EXPECT_NEAR (prewarp (f, 48000.0f), prewarp (0.45f * 48000.0f, 48000.0f), 1e-6f) << f;
}

TEST (Filters, ConverterDesignsStableAtEveryRate)
{
    for (float fs : { 8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f })
    {
        std::vector<Biquad> all;
        auto add = [&all] (const auto& k) { for (const auto& s : k.section) all.push_back (s); };
        add (designLowpass6e (std::fmin (0.45f * fs, 20000.0f), fs));
        // The second lowpass is held between 1 kHz and 12 kHz. At 8 kHz it is made at 3600 Hz; at
        // 192 kHz it is made at 12 kHz.
        add (designLowpass6e (std::fmax (std::fmin (0.45f * fs, 12000.0f), 1000.0f), fs));
        add (designS1000Elliptic (fs));
        add (designS1000HalfRate (fs));
        add (designS1000Presence (fs));
        for (float fa : { 15400.0f, 16378.8f, 7524.011f })
        {
            // Each analogue cut-off is capped at 0.45 fs, the same guard the prewarp test relies
            // on.
            const auto fp = designFourPole (std::fmin (0.45f * fs, fa), fs);
            all.push_back (twoPoleSection (fp.first));
            all.push_back (twoPoleSection (fp.second));
        }
        all.push_back (delayedTwoPoleSection (designLed (fs)));
        for (float f : { 4420.97f, 34419.32f })
            all.push_back (matchedOnePoleSection (designMatchedOnePole (f, matchedReference (fs), fs)));
        all.push_back (onePoleHighpassSection (prewarp (5.128f, fs)));
        // The index i in the message locates which design failed at which rate.
        for (size_t i = 0; i < all.size(); ++i)
        {
            const auto& b = all[i];
            EXPECT_TRUE (std::isfinite (b.n0) && std::isfinite (b.n1) && std::isfinite (b.n2)) << fs << " #" << i;
            EXPECT_TRUE (stable (b)) << fs << " #" << i << " d1 " << b.d1 << " d2 " << b.d2;
        }
    }
}

// The section forms used for running many filters side by side against the direct recursions.
TEST (Filters, SectionFormsMatchTheirRecursions)
{
    // Five designs each run through a generic BiquadState with the section coefficients and
    // through their own recursion. The two must agree within 2e-6, not bit for bit.
    const float fs = 48000.0f;
    const auto matched = designMatchedOnePole (4420.97f, matchedReference (fs), fs);
    const auto two = designFourPole (7524.011f, fs).first;
    const auto led = designLed (fs);
    const float cLow = prewarp (3000.0f, fs), cHigh = prewarp (5.128f, fs);

    OnePole lp, hp;
    MatchedOnePole mo;
    TwoPole tp, tl;
    BiquadState s[5];
    const Biquad b[5] = { onePoleLowpassSection (cLow), onePoleHighpassSection (cHigh), matchedOnePoleSection (matched),
                          twoPoleSection (two), delayedTwoPoleSection (led) };
    uint32_t seed = 1;
    for (int i = 0; i < 2000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // int32 divided by 2^31 gives inputs in [-1, 1).
        const float x = float (int32_t (seed)) * (1.0f / 2147483648.0f);
        const float ref[5] = { lp.lowpass (cLow, x), hp.highpass (cHigh, x), mo.process (matched, x),
                               tp.process (two, x), tl.processDelayed (led, x) };
        for (int k = 0; k < 5; ++k)
            ASSERT_NEAR (s[k].process (b[k], x), ref[k], 2e-6f) << "form " << k << " sample " << i;
    }
}

// Four lanes of up to five sections each, set per lane with setChain. The results must be
// bit-identical to separate cascades.
TEST (Filters, SectionBankRunsEachLaneAsItsOwnCascade)
{
    const float fs = 44100.0f;
    const auto a = designS1000HalfRate (fs);
    const auto b = designLowpass6e (15000.0f, fs);
    SectionBankCoeffs<4, 5> k;
    k.setChain (0, 0, a.section, a.gain);
    k.setChain (1, 2, b.section);
    // Lanes 2 and 3 stay identity.
    SectionBank<4, 5> bank;
    bank.clear();
    Cascade<4> ca;
    Cascade<3> cb;
    ca.clear();
    cb.clear();
    for (int i = 0; i < 500; ++i)
    {
        // A sine plus a unit impulse at sample 10, so the lanes see a transient as well as a
        // steady tone.
        const float x = std::sin (0.37f * float (i)) + (i == 10 ? 1.0f : 0.0f);
        float lanes[4] = { x, x, -x, x };
        bank.process (k, lanes);
        ASSERT_EQ (lanes[0], ca.process (a, x)) << i;
        ASSERT_EQ (lanes[1], cb.process (b, x)) << i;
        // Lane 2 is fed -x to show an identity lane passes its own input and does not copy another
        // lane's.
        ASSERT_EQ (lanes[2], -x) << i;
        ASSERT_EQ (lanes[3], x) << i;
    }
}

// y[i] = the eight sections applied to x[0..i] in order, a run of `count` through the skewed steps.
static void runChain (SvfChain8& chain, const SvfChain8::Coeffs& c, const float* x, float* y, int count)
{
    // The chain is skewed by seven steps: step s yields the output for input s-7. Seven zero-input
    // steps therefore flush the last inputs through, and steps 0 to 6 give no output. For example,
    // count = 3 runs steps 0 to 9, and y0 to y2 come from steps 7 to 9.
    chain.begin();
    for (int s = 0; s < count + 7; ++s)
    {
        const float out = chain.step (c, s < count ? x[s] : 0.0f, s, count);
        if (s >= 7)
            y[s - 7] = out;
    }
}

TEST (Filters, SkewedSvfChainRunsTheEightSectionsInSeries)
{
    // Every shape, with an off section in the middle; runs of every length from 1 to past the
    // skew, one after another on the same states, against eight SvfStates sample by sample.
    const SvfCoeffs sections[8] = { designSvf (SvfType::highPass, 40.0f, 0.9f, 0.0f, 48000.0f),
                                    designSvf (SvfType::lowShelf, 120.0f, 0.7f, 4.0f, 48000.0f),
                                    designSvf (SvfType::bell, 900.0f, 2.0f, -6.0f, 48000.0f),
                                    designSvf (SvfType::off, 0.0f, 1.0f, 0.0f, 48000.0f),
                                    designSvf (SvfType::bell, 5000.0f, 0.5f, 3.0f, 48000.0f),
                                    designSvf (SvfType::highShelf, 9000.0f, 0.8f, -12.0f, 48000.0f),
                                    designSvf (SvfType::lowPass, 15000.0f, 1.3f, 0.0f, 48000.0f),
                                    designSvf (SvfType::lowPass, 21000.0f, 0.6f, 0.0f, 48000.0f) };
    // The eight section coefficients are repacked into the chain's lane layout once and reused for
    // every run.
    const auto lanes = SvfChain8::lanes (sections);
    SvfChain8 chain;
    SvfState serial[8];
    uint32_t seed = 11;
    // All 72 runs continue on the same chain and serial states, 2628 samples in all, so state
    // carried between runs must match too.
    for (int count = 1; count <= 72; ++count)
    {
        std::vector<float> x ((size_t) count), y ((size_t) count);
        for (auto& v : x)
        {
            seed = seed * 1664525u + 1013904223u;
            v = float (int32_t (seed)) * 4.656613e-10f;
        }
        runChain (chain, lanes, x.data(), y.data(), count);
        for (int i = 0; i < count; ++i)
        {
            float v = x[(size_t) i];
            // The reference applies sections 0 to 7 in turn to each sample, and the chain must
            // match it exactly.
            for (int j = 0; j < 8; ++j)
                v = serial[j].process (sections[j], v);
            ASSERT_EQ (y[(size_t) i], v) << "run of " << count << ", sample " << i;
        }
    }
    for (int j = 0; j < 8; ++j)
    {
        // The chain keeps its states as two groups of four lanes, so section j sits at group j/4,
        // lane j%4.
        EXPECT_EQ (chain.s1[j / 4][j % 4], serial[j].s1) << j;
        EXPECT_EQ (chain.s2[j / 4][j % 4], serial[j].s2) << j;
    }
}
