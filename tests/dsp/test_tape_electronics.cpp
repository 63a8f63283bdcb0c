/*
 * Checks the tape electronics against its tables and against hand-worked numbers. It covers the
 * machine-to-set layout and how the machine and variant controls resolve to a set, the
 * state-variable filter sections and their frequency limit, the hysteresis step and its slope, and
 * the oversampling pair. It then checks the stage on silence, offsets, warm-up, set changes,
 * glides and the bias low-pass. Stage tests build a TapeRig, write its controls, call prepare() so
 * the stage sees them, feed one sample at a time through stepElectronics, and read the state back
 * through rig.electronics.
 */
#include "Signals.h"
#include "TapeReference.h"
#include "TapeRig.h"

#include "filters/Svf.h"
#include "tables/TapeMachines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace hlr::tape;
using hlr::filters::SvfCoeffs;
using hlr::filters::SvfState;
using hlr::filters::SvfType;

namespace
{
// Writes the raw control values with no range check, so tests can hand setIndex fractional or
// out-of-range values.
void selectSet (Controls& c, float machine, float variant)
{
    c.tapeMachine = machine;
    c.tapeVariant = variant;
}

// The machine/variant pair that reaches a given set.
void selectSet (Controls& c, int set)
{
    // Finds the machine whose run of sets contains set and uses the offset into that run as the
    // variant. For example, set 8 falls in machine 3's run, which starts at 7, giving machine 3,
    // variant 1. A set outside every run leaves the controls as they were.
    for (int m = 0; m < numMachines; ++m)
        if (set >= machines[m].firstSet && set < machines[m].firstSet + machines[m].setCount)
            selectSet (c, (float) m, (float) (set - machines[m].firstSet));
}
} // namespace

//==============================================================================
TEST (TapeElectronicsTables, MachinesOwnConsecutiveRunsOfSets)
{
    // Each machine must start where the previous run ended, so the runs tile the sets with no gap
    // or overlap and each set has one machine/variant pair.
    int next = 0;
    for (const auto& m : machines)
    {
        EXPECT_EQ (m.firstSet, next) << "machine after set " << next;
        EXPECT_GE (m.setCount, 1) << "machine at set " << m.firstSet;
        next += m.setCount;
    }
    // The runs together must cover exactly numSets, which is what lets selectSet(int) reach every
    // set.
    EXPECT_EQ (next, numSets);
}

TEST (TapeElectronicsTables, VariantSelectsSetAndClampsToTheMachinesLast)
{
    struct Case { float machine, variant; int set; };
    // Each case reads machine, variant, expected set. A fractional variant truncates (2.9 on
    // machine 2 gives set 6). A variant past the machine's count clamps to its last set (variant 3
    // on machine 0 gives set 1). A machine outside the table clamps to the first or last machine,
    // and NaN falls to set 0.
    const Case cases[] = {
        { 0, 3, 1 },  { 10, 3, 24 }, { 0, 0, 0 },   { 3, 0, 7 },   { 3, 1, 8 },  { 4, 3, 9 },
        { 5, 2, 12 }, { 11, 2, 25 }, { 2, 2.9f, 6 }, { 10, 1.5f, 22 },
        // Values no host sends: never outside the tables.
        { -1, 0, 0 }, { 12, 0, 25 }, { 3, -1, 7 },  { NAN, NAN, 0 },
    };
    for (const auto& k : cases)
        EXPECT_EQ (setIndex (k.machine, k.variant), k.set) << k.machine << " / " << k.variant;
}

//==============================================================================
TEST (TapeElectronicsSvf, SectionShapesMeetTheirGains)
{
    const float fs = 48000.0f;
    // One case per section: filter type, design frequency, the qOrK argument, gain in dB, the
    // probe frequency, and the expected gain at the probe with its tolerance.
    struct Case { SvfType type; float f, qOrK, dB, probe, wantDb, tol; };
    const Case cases[] = {
        { SvfType::bell, 1000, 1.0f, 6, 1000, 6.0f, 0.05f },
        { SvfType::bell, 1000, 2.0f, -9, 1000, -9.0f, 0.05f },
        { SvfType::bell, 1000, 1.0f, 6, 100, 0.0f, 0.2f },
        { SvfType::lowShelf, 200, 0.707f, 6, 10, 6.0f, 0.1f },
        { SvfType::lowShelf, 200, 0.707f, 6, 10000, 0.0f, 0.05f },
        { SvfType::highShelf, 3000, 0.707f, -12, 20000, -12.0f, 0.3f },
        { SvfType::highShelf, 3000, 0.707f, -12, 50, 0.0f, 0.05f },
        { SvfType::highPass, 100, 1.414f, 0, 10, -40.0f, 0.3f },
        { SvfType::highPass, 100, 1.414f, 0, 5000, 0.0f, 0.05f },
        { SvfType::lowPass, 1000, 0.70710678f, 0, 1000, -3.01f, 0.05f },
        { SvfType::lowPass, 1000, 0.70710678f, 0, 20, 0.0f, 0.01f },
    };
    for (const auto& k : cases)
    {
        const SvfCoeffs co = hlr::filters::designSvf (k.type, k.f, k.qOrK, k.dB, fs);
        SvfState s;
        // Two seconds of probe signal. toneAmplitude reads only the second half (sample fs to
        // len), so the filter's start-up transient is left out, and dividing by the 0.5 input
        // amplitude gives linear gain.
        const int len = (int) fs * 2;
        const auto in = sine (len, k.probe, 0.5f, fs);
        std::vector<float> out ((size_t) len);
        for (int i = 0; i < len; ++i)
            out[(size_t) i] = s.process (co, in[(size_t) i]);
        const double gain = toneAmplitude (out, k.probe, fs, (size_t) fs, (size_t) len) / 0.5;
        // For example, the 1000 Hz low-pass with 0.70710678, probed at its own cutoff, must read
        // -3.01 dB.
        EXPECT_NEAR (20.0 * std::log10 (gain), k.wantDb, k.tol) << int (k.type) << " at " << k.f << ", probe " << k.probe;
    }
}

TEST (TapeElectronicsSvf, OffSectionPassesItsInputUntouched)
{
    // A nonzero frequency and gain are passed, yet the off type must return each noise sample bit
    // for bit, hence the exact ASSERT_EQ.
    const SvfCoeffs co = hlr::filters::designSvf (SvfType::off, 1000, 1, 6, 48000);
    SvfState s;
    for (float x : noise (1000, 1, 3.0f))
        ASSERT_EQ (s.process (co, x), x);
}

TEST (TapeElectronicsSvf, FrequenciesAreLimitedToFortyFivePercentOfTheRate)
{
    // Set 2's second low-pass asks for 23144.2 Hz; at 48 kHz it is designed at 21600 Hz.
    const PreparedSet p = prepareSet (2, 48000.0f);
    // 21600 Hz is 0.45 × 48000; designing there directly gives the coefficients prepareSet must
    // produce for slot 7.
    const SvfCoeffs at21600 = hlr::filters::designSvf (SvfType::lowPass, 21600.0f, 2.5f, 0.0f, 48000.0f);
    // Exact equality means prepareSet designs slot 7 at the limited frequency with the same 2.5
    // and 0 dB arguments.
    EXPECT_EQ (p.eq[7].a1, at21600.a1);
    EXPECT_EQ (p.eq[7].a2, at21600.a2);
    EXPECT_EQ (p.eq[7].a3, at21600.a3);
    // The tan term at the requested 23144.2 Hz lies below Nyquist but above the 45 % limit, so it
    // is the limit, not Nyquist, that this part tests.
    const float unlimited = std::tan (hlr::filters::pi * 23144.2f / 48000.0f);
    // a2 rebuilt from the unlimited term must differ, so the test fails if the limit is not
    // applied.
    EXPECT_NE (p.eq[7].a2, unlimited / (1.0f + unlimited * (unlimited + 1.0f / 2.5f)));

    // Every set stays finite at every rate the host can ask for.
    for (float fs : { 8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (int s = 0; s < numSets; ++s)
            for (const auto& c : prepareSet (s, fs).eq)
                ASSERT_TRUE (std::isfinite (c.a1) && std::isfinite (c.m1) && std::isfinite (c.m2) && c.a1 > 0.0f)
                    << "set " << s << " at " << fs;
}

//==============================================================================
TEST (TapeElectronicsHysteresis, WorkedStep)
{
    // Set 7, Tape Drive 0.8, Tape Bias 0.5, cleared state, Z[n-j] = 0.6 - 0.05 j.
    TapeRig rig (48000.0f);
    // Set 7 is machine 3, variant 0; its drive scale is 1, which is why eH below uses pow(1,
    // 0.29).
    selectSet (rig.c, 7);
    rig.c.tapeDrive = 0.8f;
    rig.c.tapeBias = 0.5f;
    rig.prepare();
    const int32_t n = 100;
    // j = 1 gives Z[n-1] = 0.55, and j = 8 gives Z[n-8] = 0.2, on a straight ramp falling by 0.05
    // per sample.
    for (int j = 1; j <= 16; ++j)
        rig.ring[(size_t) (n - j)] = 0.6f - 0.05f * (float) j;
    // n and cPrev are set by hand so stepElectronics sees the same history the worked numbers
    // assume.
    rig.n = n;
    rig.cPrev = 0;

    const float driveS = 0.8f;
    // 1 + 19 × 0.8² = 13.16.
    const float eH = (1.0f + 19.0f * (driveS * driveS)) * std::pow (1.0f, 0.29f);
    // On this straight ramp the half-sample point is 0.175, halfway between Z[n-9] = 0.15 and
    // Z[n-8] = 0.2; uB is the whole sample eight back.
    const float uA = halfSamplePoint (rig.ring.data(), n, 0.0f);
    const float uB = rig.ring[(size_t) (n - 8)];
    // With the double form's 2100, HA = 2100 × 13.16 × 0.175 = 4836.3 and HB = 2100 × 13.16 × 0.2
    // = 5527.2.
    const float HA = fieldScale * eH * uA;
    const float HB = fieldScale * eH * uB;
    // The double form uses 22410 for this same pinning at bias 0.5.
    const float pin = pinningBase * biasFactor (0.5f);
    // Through volatile: the compiler would otherwise fold the exponential with its own rounding,
    // and the comparison with the stage below could be off by ulps.
    volatile float opaqueHA = HA, opaqueHB = HB;
    // Two Heun steps per sample: MA goes from rest to the half-sample field HA, then MB continues
    // from (HA, MA) to HB. The second step therefore depends on the first's exact float result.
    const float MA = heunStep (0.0f, 0.0f, (float) opaqueHA, pin);
    const float MB = heunStep ((float) opaqueHA, MA, (float) opaqueHB, pin);
    // norm = 13.16 × (1 + 0.026 × 13.16) ≈ 17.663, so yA ≈ 6250 / 17.663 × 0.00053714 ≈ 0.19007.
    const float norm = eH * (1.0f + 0.026f * eH);
    const float yA = limitMagnetisation (MA) / norm * playbackScale;
    const float yB = limitMagnetisation (MB) / norm * playbackScale;

    // The same forms in double reproduce every printed digit.
    const double eHd = 13.16, HAd = 2100.0 * eHd * 0.175, HBd = 2100.0 * eHd * 0.2;
    const double MAd = heunStep (0.0, 0.0, HAd, 22410.0);
    const double MBd = heunStep (HAd, MAd, HBd, 22410.0);
    const double normD = eHd * (1.0 + 0.026 * eHd);

    // With L and L' from double, the float stage lands on every printed digit as well.
    struct Row { const char* name; double got, want, tol; };
    // Each tolerance is half a unit in the last printed digit, so each row pins the printed value.
    const Row rows[] = {
        { "e_H", eH, 13.16, 5e-6 },        { "u_A", uA, 0.175, 5e-7 },       { "u_B", uB, 0.2, 5e-7 },
        { "H_A", HA, 4836.30, 0.005 },     { "H_B", HB, 5527.2, 0.005 },     { "M_A", MA, 6250.00, 0.005 },
        { "M_B", MB, 7395.42, 0.005 },     { "y_A", yA, 0.190068, 5e-7 },    { "y_B", yB, 0.224902, 5e-7 },
        { "M_A double", MAd, 6250.00, 0.005 }, { "M_B double", MBd, 7395.42, 0.005 },
        { "y_A double", MAd / normD * 0.00053714286, 0.190068, 5e-7 },
        { "y_B double", MBd / normD * 0.00053714286, 0.224902, 5e-7 },
    };
    for (const auto& r : rows)
        EXPECT_NEAR (r.got, r.want, r.tol) << r.name;

    // The stage takes the same step on its first sample.
    rig.ring[(size_t) n] = 0.6f;
    // The stage must land exactly on HB and MB, so one stepElectronics call runs both half-steps
    // and ends on the whole-sample field.
    rig.stepElectronics (0.6f);
    EXPECT_EQ (rig.electronics->field(), HB);
    EXPECT_EQ (rig.electronics->magnetisation(), MB);
}

TEST (TapeElectronicsHysteresis, SlopeUsesTheSeriesBelowTheThresholdAndStaysFinite)
{
    // Both sides of |Q| = 0.001 (H = 22 with M = 0) give the small-signal slope, without the
    // cancellation blowing up.
    for (float H : { 0.0f, 1.0f, -1.0f, 21.9f, -21.9f, 22.1f, -22.1f, 30.0f })
        for (float delta : { 1.0f, -1.0f })
        {
            // The H values straddle 22 on both sides and in both signs, for both directions of
            // delta. The slope must stay positive, finite and below 3.
            const float j = hysteresisSlope (H, 0.0f, delta, pinningBase);
            EXPECT_TRUE (std::isfinite (j)) << H;
            EXPECT_GT (j, 0.0f) << H;
            EXPECT_LT (j, 3.0f) << H;
        }
    // Exactly at rest: L = 0, L' = 1/3, no irreversible part.
    EXPECT_FLOAT_EQ (hysteresisSlope (0.0f, 0.0f, 1.0f, pinningBase), 2.7045455f * (1.0f / 3.0f) / (1.0f - 0.0043272725f / 3.0f));
}

TEST (TapeElectronicsHysteresis, FullScaleSineAtFullDriveKeepsMagnetisationLimited)
{
    // Sets 7 and 21 at both bias extremes, at full scale and at 16 × full scale, for half a second
    // of 50 Hz. A peak over 100000 proves the model reaches its limit rather than staying small.
    for (int set : { 7, 21 })
        for (float bias : { 0.0f, 1.0f })
            for (float amplitude : { 1.0f, 16.0f })
            {
                TapeRig rig (48000.0f);
                selectSet (rig.c, set);
                rig.c.tapeDrive = 1.0f;
                rig.c.tapeBias = bias;
                rig.prepare();
                float peak = 0.0f;
                for (float x : sine (24000, 50.0f, amplitude, 48000.0f))
                {
                    const float y = rig.stepElectronics (x);
                    ASSERT_TRUE (std::isfinite (y));
                    peak = std::max (peak, std::fabs (rig.electronics->magnetisation()));
                }
                EXPECT_LE (peak, magnetisationLimit) << set << " " << bias << " " << amplitude;
                EXPECT_GT (peak, 100000.0f) << "not driven hard";
            }
}

TEST (TapeElectronicsHysteresis, OversamplingPairDelaysByTwentySamples)
{
    // Without the magnetic model in between, interpolation and decimation give back the input
    // 20 samples late.
    std::vector<float> Z (8192, 0.0f);
    // A and B are 32-slot rings indexed by n & 31. Each sample they hold the half-sample point and
    // the whole sample eight back, the same two values the worked step uses as uA and uB.
    float A[32] = {}, B[32] = {};
    const auto in = sine (4000, 997.0f, 0.8f, 48000.0f);
    double worst = 0.0;
    for (int32_t n = 0; n < 4000; ++n)
    {
        Z[(size_t) n] = in[(size_t) n];
        A[n & 31] = halfSamplePoint (Z.data(), n, 0.0f);
        // Masking with 8191 wraps the negative indices for n < 8 onto the end of the zero-filled
        // buffer.
        B[n & 31] = Z[(size_t) ((n - 8) & 8191)];
        const float y = decimate (A, B, n);
        // The first 40 outputs are skipped while the zeros before the sine pass through. After
        // that, each output must match the input from 20 samples earlier to within 1e-3.
        if (n >= 40)
            worst = std::max (worst, (double) std::fabs (y - in[(size_t) (n - 20)]));
    }
    EXPECT_LT (worst, 1e-3);
}

//==============================================================================
TEST (TapeElectronicsStage, SilenceAtBiasHalfStaysExactlySilent)
{
    // Sets are spread across the table at full drive. A second of zeros must still give exact
    // zeros and leave the magnetisation at exactly 0.
    for (int set : { 0, 7, 17, 21, 25 })
    {
        TapeRig rig (48000.0f);
        selectSet (rig.c, set);
        rig.c.tapeBias = 0.5f;
        rig.c.tapeDrive = 1.0f;
        rig.prepare();
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (rig.stepElectronics (0.0f), 0.0f) << "set " << set << " sample " << i;
        EXPECT_EQ (rig.electronics->magnetisation(), 0.0f);
    }
}

TEST (TapeElectronicsStage, BiasOffsetSettlesBackToSilenceThroughTheDcBlocker)
{
    TapeRig rig (48000.0f);
    rig.c.tapeBias = 0.5f;
    rig.prepare();
    // A tenth of a second at bias 0.5 gets past the 96-sample warm-up before the offset is
    // introduced.
    for (int i = 0; i < 4800; ++i)
        rig.stepElectronics (0.0f);

    // Under-bias adds an input offset of +0.25: a constant magnetisation the DC blocker takes out.
    rig.c.tapeBias = 0.0f;
    rig.prepare();
    // early covers the first 100 ms after the change and late the last 100 ms. The offset must
    // show early and still hold the magnetisation above 1000 at the end, while the output falls
    // below 1e-5.
    float early = 0.0f, late = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float y = std::fabs (rig.stepElectronics (0.0f));
        if (i < 4800)
            early = std::max (early, y);
        else if (i >= 43200)
            late = std::max (late, y);
    }
    EXPECT_GT (early, 1e-3f);
    EXPECT_GT (rig.electronics->magnetisation(), 1000.0f);
    EXPECT_LT (late, 1e-5f);
}

TEST (TapeElectronicsStage, FirstNinetySixSamplesAreExactlyZeroThenNoStep)
{
    for (int set : { 2, 7, 21 })
    {
        // Loud noise: nothing leaks through during the warm-up.
        TapeRig rig (48000.0f);
        selectSet (rig.c, set);
        rig.prepare();
        // The noise is seeded by the set number, so each set gets its own. Only the first 96
        // outputs are checked; the rest just run.
        const auto in = noise (400, (unsigned) set, 1.0f);
        for (int i = 0; i < 400; ++i)
        {
            const float y = rig.stepElectronics (in[(size_t) i]);
            if (i < 96)
                ASSERT_EQ (y, 0.0f) << "set " << set << " sample " << i;
        }

        // A constant offset from the first sample on: the blocker starts on it without a step.
        TapeRig dc (48000.0f);
        selectSet (dc.c, set);
        dc.c.tapeBias = 0.0f;
        dc.prepare();
        // This rig is under-biased from its very first sample, so its output must stay exactly
        // zero for 2000 samples.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (dc.stepElectronics (0.0f), 0.0f) << "set " << set << " sample " << i;
    }
}

TEST (TapeElectronicsStage, MachineChangeFadesOutSwapsSilentlyAndFadesIn)
{
    TapeRig rig (48000.0f);
    selectSet (rig.c, 3.0f, 0.0f); // set 7
    rig.prepare();
    const auto in = sine (48000, 440.0f, 0.3f, 48000.0f);
    size_t pos = 0;
    // 100 ms on set 7, so the gain is exactly 1 before the change.
    for (; pos < 4800; ++pos)
        rig.stepElectronics (in[pos]);
    ASSERT_EQ (rig.electronics->latchedSet(), 7);
    ASSERT_EQ (rig.electronics->currentFadeGain(), 1.0f);

    // Only the variant changes: machine 3, variant 1 is set 8.
    rig.c.tapeVariant = 1.0f; // set 8
    rig.prepare();
    // Each sample is classed by its gain. Falling while above 0 on set 7 is fade-out. Exactly 0
    // with zero output is silence. Rising on set 8 is fade-in. The loop stops once the gain is
    // back at 1.
    int fadingOut = 0, silent = 0, fadingIn = 0;
    float previous = 1.0f;
    while (pos < in.size())
    {
        const float y = rig.stepElectronics (in[pos++]);
        const float g = rig.electronics->currentFadeGain();
        if (g == 1.0f && fadingIn > 0)
            break;
        if (silent == 0 && g > 0.0f)
        {
            ASSERT_LT (g, previous);
            ASSERT_EQ (rig.electronics->latchedSet(), 7);
            ++fadingOut;
        }
        else if (g == 0.0f && fadingIn == 0)
        {
            ASSERT_EQ (y, 0.0f);
            ++silent;
        }
        else
        {
            ASSERT_GT (g, previous);
            ASSERT_EQ (rig.electronics->latchedSet(), 8);
            ++fadingIn;
        }
        previous = g;
    }
    // 5 ms out, 5 ms silent, 20 ms in, to within a sample of rounding.
    // Silent: the sample that reaches 0, the reload sample, then 5 ms climbing from -0.25.
    EXPECT_NEAR (fadingOut, 240, 1);
    EXPECT_NEAR (silent, 242, 1);
    EXPECT_NEAR (fadingIn, 960, 1);
    EXPECT_EQ (rig.electronics->latchedSet(), 8);
}

TEST (TapeElectronicsStage, SwitchingBackBeforeTheFadeOutEndsFadesStraightBack)
{
    TapeRig rig (48000.0f);
    selectSet (rig.c, 3.0f, 0.0f);
    rig.prepare();
    const auto in = sine (9600, 440.0f, 0.3f, 48000.0f);
    size_t pos = 0;
    for (; pos < 4800; ++pos)
        rig.stepElectronics (in[pos]);

    rig.c.tapeVariant = 1.0f;
    rig.prepare();
    for (int i = 0; i < 100; ++i)
        rig.stepElectronics (in[pos++]);
    // After 100 samples the gain has fallen by 100 × 200/48000 ≈ 0.417 to about 0.583, still above
    // 0, so set 7 is still latched.
    const float lowest = rig.electronics->currentFadeGain();
    EXPECT_GT (lowest, 0.0f);

    rig.c.tapeVariant = 0.0f;
    rig.prepare();
    int back = 0;
    // The gain must only climb from its lowest point and set 7 must stay latched, since the fade
    // never reached silence. Climbing 0.417 at 50/48000 per sample takes 400 samples.
    while (rig.electronics->currentFadeGain() < 1.0f && pos < in.size())
    {
        rig.stepElectronics (in[pos++]);
        ASSERT_GE (rig.electronics->currentFadeGain(), lowest);
        ASSERT_EQ (rig.electronics->latchedSet(), 7) << "no reload";
        ++back;
    }
    // From 1 - 100 * 200/fs back to 1 at 50/fs per sample.
    EXPECT_NEAR (back, 400, 1);
}

TEST (TapeElectronicsStage, DepthTargetAndDriveScaleFollowTheLatchedSpeed)
{
    struct Case { int set; float depth, driveScale; };
    // Set 7 is the reference, with depth and drive scale 1. The other cases give the drive scale
    // as a ratio raised to 0.29, e.g. pow(16, 0.29) ≈ 2.23 for set 21.
    const Case cases[] = { { 1, std::sqrt (0.5f), std::pow (0.5f, 0.29f) }, { 7, 1.0f, 1.0f },
                           { 20, 2.0f, std::pow (4.0f, 0.29f) }, { 21, 2.0f, std::pow (16.0f, 0.29f) } };
    for (const auto& k : cases)
    {
        TapeRig rig (48000.0f);
        selectSet (rig.c, k.set);
        rig.prepare();
        // One sample is enough for the stage to latch the set it was prepared with.
        rig.stepElectronics (0.0f);
        EXPECT_FLOAT_EQ (rig.electronics->depthTarget(), k.depth) << k.set;
        EXPECT_FLOAT_EQ (rig.electronics->latchedParameters().driveScale, k.driveScale) << k.set;
        // level is the set's levelDb converted to linear gain, 10^(dB/20).
        EXPECT_FLOAT_EQ (rig.electronics->latchedParameters().level, std::pow (10.0f, parameterSets[k.set].levelDb / 20.0f));
    }
}

TEST (TapeElectronicsStage, DriveScaleGlidesIn10msAndBiasIn1000Samples)
{
    const float fs = 48000.0f;
    TapeRig rig (fs);
    selectSet (rig.c, 7); // G = 1
    rig.prepare();
    // 100 ms, so the drive scale settles at exactly set 7's value of 1.
    for (int i = 0; i < 4800; ++i)
        rig.stepElectronics (0.0f);
    ASSERT_EQ (rig.electronics->smoothedDriveScale(), 1.0f);

    // To set 21 (G = 16) and, at the same time, bias 0.5 -> 0.
    selectSet (rig.c, 21);
    rig.c.tapeBias = 0.0f;
    rig.prepare();
    int sinceChange = 0;
    // The new set latches only after the fade-out has run. sinceChange counts those samples too,
    // because the bias glide starts at the change itself.
    while (rig.electronics->latchedSet() != 21)
    {
        rig.stepElectronics (0.0f);
        ++sinceChange;
    }
    const float target = std::pow (16.0f, 0.29f);
    for (int i = 0; i < 480; ++i)
        rig.stepElectronics (0.0f);
    sinceChange += 480;
    // 481 steps of the exp(-100/fs) pole since the reload: about 1/e of the way left.
    const float left = (target - rig.electronics->smoothedDriveScale()) / (target - 1.0f);
    EXPECT_NEAR (left, std::exp (-100.0f * 481.0f / fs), 1e-3f);

    // The bias has glided 0.999 per sample since the change.
    const float biasS = 0.5f * std::pow (0.999f, (float) sinceChange);
    EXPECT_NEAR (rig.electronics->pinningStrength(), pinningBase * std::pow (2.5f, 2.0f * (biasS - 0.5f)), 2.0f);
}

TEST (TapeElectronicsStage, BiasLowpassFollowsTheSmoothedBias)
{
    const float fs = 48000.0f;
    // fr feeds the matched one-pole design, the same one the stage's bias low-pass is compared
    // with.
    const float fr = hlr::filters::matchedReference (fs);
    struct Case { float bias, cutoff, pinningFactor; };
    // The cutoff rises from 7000 Hz at bias 0, through 14500 at 0.25, to 22000 at 0.5, and stays
    // there at 1. The pinning factor is 2.5^(2(b − 0.5)), e.g. 2.5^−0.5 at 0.25.
    const Case cases[] = { { 0.0f, 7000.0f, 0.4f }, { 0.25f, 14500.0f, std::pow (2.5f, -0.5f) },
                           { 0.5f, 22000.0f, 1.0f }, { 1.0f, 22000.0f, 2.5f } };
    for (const auto& k : cases)
    {
        TapeRig rig (fs);
        rig.c.tapeBias = k.bias;
        rig.prepare();
        // The bias is set before prepare and never changed, so one step already shows the target
        // coefficients and pinning.
        rig.stepElectronics (0.0f);
        EXPECT_FLOAT_EQ (biasCutoff (k.bias), k.cutoff);
        const auto want = hlr::filters::designMatchedOnePole (k.cutoff, fr, fs);
        const auto& got = rig.electronics->biasLowpassCoeffs();
        EXPECT_EQ (got.p, want.p) << k.bias;
        // The stage's zero is the designed one clamped to [0, 0.95].
        EXPECT_EQ (got.z, std::clamp (want.z, 0.0f, 0.95f)) << k.bias;
        EXPECT_NEAR (rig.electronics->pinningStrength(), pinningBase * k.pinningFactor, 0.01f) << k.bias;
    }
}

TEST (TapeElectronicsStage, EverySetHasAFiniteBoundedResponse)
{
    const float fs = 48000.0f;
    const float freqs[3] = { 100.0f, 1000.0f, 10000.0f };
    // Each set and frequency gets a fresh rig. The gain is measured at a level of 0.01 and must
    // lie between -80 and +30 dB.
    const float amplitude = 0.01f;
    std::printf ("set   100 Hz   1 kHz   10 kHz  (dB, amplitude 0.01, drive 0.3, bias 0.5, 48 kHz)\n");
    for (int set = 0; set < numSets; ++set)
    {
        double dB[3];
        for (int f = 0; f < 3; ++f)
        {
            TapeRig rig (fs);
            selectSet (rig.c, set);
            rig.prepare();
            const auto in = sine (48000, freqs[f], amplitude, fs);
            std::vector<float> out (in.size());
            for (size_t i = 0; i < in.size(); ++i)
                out[i] = rig.stepElectronics (in[i]);
            // toneAmplitude over samples 24000 to 48000 skips the first half second, then the
            // result is divided by the 0.01 input.
            dB[f] = 20.0 * std::log10 (toneAmplitude (out, freqs[f], fs, 24000, 48000) / amplitude);
            EXPECT_TRUE (std::isfinite (dB[f])) << "set " << set << " at " << freqs[f];
            EXPECT_GT (dB[f], -80.0) << "set " << set << " at " << freqs[f];
            EXPECT_LT (dB[f], 30.0) << "set " << set << " at " << freqs[f];
        }
        // One row per set, so the responses can be read in the test log.
        std::printf ("%3d  %7.2f  %7.2f  %7.2f\n", set, dB[0], dB[1], dB[2]);
    }
}
