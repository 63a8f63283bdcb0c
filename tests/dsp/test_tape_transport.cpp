/*
 * Tests the tape transport: how its delay constants scale with sample rate, how the wow delay is
 * clamped to the ring, and how the wow swing scales with the control and a depth. It checks that
 * zero wow gives the base delay with wet and dry aligned, that wear adds hiss through its
 * low-pass, that Tape Mix 0 passes the tape input untouched, and that saturation bounds the wet
 * path. rig.stepTransport takes a wet sample, the tape input and an optional depth, one sample at
 * a time after prepare(). The engine tests run the whole EngineHarness and check the reported
 * latency against where an impulse appears.
 */
#include "EngineHarness.h"
#include "TapeRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace hlr::tape;

namespace
{
// Returns the index of the largest magnitude. The strict > keeps the earliest of equal peaks, and
// an empty vector gives 0.
size_t argmaxAbs (const std::vector<float>& v)
{
    size_t best = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (std::fabs (v[i]) > std::fabs (v[best]))
            best = i;
    return best;
}
} // namespace

TEST (TapeTransport, RateConstants)
{
    struct Case { float fs; int longest, dry; };
    // dry is fs/32 rounded, plus 20: 48000/32 = 1500, giving 1520; 44100/32 ≈ 1378, giving 1398.
    const Case cases[] = { { 44100.0f, 3761, 1398 }, { 48000.0f, 4094, 1520 }, { 96000.0f, 8190, 3020 },
                           { 192000.0f, 16382, 6020 } };
    for (const auto& k : cases)
    {
        TapeRig rig (k.fs);
        EXPECT_EQ (longestDelay (k.fs), k.longest) << k.fs;
        EXPECT_EQ (rig.transport->longestDelay(), (float) k.longest) << k.fs;
        EXPECT_EQ (rig.transport->dryDelaySamples(), k.dry) << k.fs;
        // The ring must hold the longest delay plus one slot.
        EXPECT_LT (k.longest + 1, delayRingSize);
    }
}

TEST (TapeTransport, DelayIsLimitedToTheRing)
{
    for (float fs : { 48000.0f, 192000.0f })
    {
        const float longest = (float) longestDelay (fs);
        // All modulation inputs at +1 clamp to the longest delay, and all at -1 clamp to 2
        // samples. With the second argument 0 the delay is the base fs/32 (1500 at 48 kHz),
        // whatever the other inputs.
        EXPECT_EQ (wowDelay (fs, 1.0f, 1000.0f, 1.0f, 1.0f, 1.0f, longest), longest);
        EXPECT_EQ (wowDelay (fs, 1.0f, 1000.0f, -1.0f, -1.0f, -1.0f, longest), 2.0f);
        EXPECT_EQ (wowDelay (fs, 0.0f, 2.0f, -1.0f, -1.0f, -1.0f, longest), fs * 0.03125f);
    }

    // Full wow on the deepest machine at 192 kHz never leaves the limits.
    TapeRig rig (192000.0f);
    rig.c.wowFlutter = 1.0f;
    rig.prepare();
    float lo = 1e9f, hi = 0.0f;
    for (int i = 0; i < 192000 * 2; ++i)
    {
        rig.stepTransport (0.0f, 0.0f, 2.0f);
        lo = std::min (lo, rig.transport->currentDelay());
        hi = std::max (hi, rig.transport->currentDelay());
    }
    EXPECT_GE (lo, 2.0f);
    EXPECT_LE (hi, 16382.0f);
    EXPECT_GT (hi - lo, 0.02f * 192000.0f) << "the wow should swing the delay";
}

TEST (TapeTransport, WowSwingScalesWithControlAndMachineDepth)
{
    // At Wow Flutter 1 and depth 1 the 0.6 Hz wow swings the delay by 10 ms, flutter and noise
    // add a little; both the control and the machine's depth scale it.
    const auto swing = [] (float wowFlutter, float depth) {
        TapeRig rig (48000.0f);
        rig.c.wowFlutter = wowFlutter;
        rig.prepare();
        // most is the largest distance from the 1500-sample base at 48 kHz.
        float most = 0.0f;
        for (int i = 0; i < 48000 * 2; ++i)
        {
            rig.stepTransport (0.0f, 0.0f, depth);
            most = std::max (most, std::fabs (rig.transport->currentDelay() - 1500.0f));
        }
        return most;
    };
    const float full = swing (1.0f, 1.0f);
    // 10 ms is 480 samples, so the range 470 to 600 leaves room for the flutter and noise on top.
    EXPECT_GT (full, 470.0f);
    EXPECT_LT (full, 600.0f);
    // Doubling the depth doubles the swing and halving the control halves it, within the small
    // noise share.
    EXPECT_NEAR (swing (1.0f, 2.0f) / full, 2.0f, 0.1f);
    EXPECT_NEAR (swing (0.5f, 1.0f) / full, 0.5f, 0.03f);
}

TEST (TapeTransport, WowFlutterZeroGivesTheBaseDelayAndAlignsWetWithDry)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        TapeRig rig (fs);
        rig.c.wowFlutter = 0.0f;
        rig.c.tapeWear = 0.0f;
        rig.prepare();
        for (int i = 0; i < 2000; ++i)
        {
            rig.stepTransport (0.0f, 0.0f, 2.0f);
            // Every sample must sit exactly on fs/32, with no drift from the modulation sources.
            ASSERT_EQ (rig.transport->currentDelay(), fs * 0.03125f);
        }
    }

    // The electronics give the input 20 samples late; the wet path then lines up with the dry one.
    for (float mix : { 0.0f, 1.0f })
    {
        TapeRig rig (48000.0f);
        rig.c.wowFlutter = 0.0f;
        rig.c.tapeWear = 0.0f;
        rig.c.tapeMix = mix;
        rig.prepare();
        std::vector<float> out (3000);
        for (int i = 0; i < 3000; ++i)
            out[(size_t) i] = rig.stepTransport (i == 20 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f);
        EXPECT_EQ (argmaxAbs (out), 1520u) << "mix " << mix;
    }
}

TEST (TapeTransport, TapeWearZeroAddsNoHiss)
{
    TapeRig rig (48000.0f);
    rig.c.tapeWear = 0.0f;
    rig.c.tapeMix = 1.0f;
    rig.prepare();
    // With no wear and no input, the output must be exactly zero for a whole second.
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (rig.stepTransport (0.0f, 0.0f), 0.0f) << i;

    // New tape: the wear filter sits at 22000 Hz.
    const float fr = hlr::filters::matchedReference (48000.0f);
    const auto want = hlr::filters::designMatchedOnePole (22000.0f, fr, 48000.0f);
    EXPECT_EQ (rig.transport->wearLowpassCoeffs().p, want.p);
    EXPECT_EQ (rig.transport->wearLowpassCoeffs().z, std::clamp (want.z, 0.0f, 0.95f));
}

TEST (TapeTransport, WornTapeHissesFromTheFirstWhiteSample)
{
    TapeRig rig (48000.0f);
    rig.c.tapeWear = 1.0f;
    rig.c.tapeMix = 1.0f;
    rig.prepare();

    // r starts at 0: the first white sample is 12345 / 2^31, through the first pink tap.
    const float w0 = 12345.0f / 2147483648.0f;
    // The very first output already carries hiss, so the noise needs no warm-up; the expected
    // value is computed exactly from the first white sample.
    EXPECT_EQ (rig.stepTransport (0.0f, 0.0f), std::tanh (0.015f * 1.0f * (0.049922034f * w0)));

    double sum = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const float y = rig.stepTransport (0.0f, 0.0f);
        sum += (double) y * y;
    }
    // The RMS of one second of hiss must lie between 1e-4 and 1e-2.
    const double rms = std::sqrt (sum / 48000.0);
    EXPECT_GT (rms, 1e-4);
    EXPECT_LT (rms, 1e-2);

    // Fully worn tape is dull: 5000 Hz.
    const float fr = hlr::filters::matchedReference (48000.0f);
    EXPECT_EQ (rig.transport->wearLowpassCoeffs().p, hlr::filters::designMatchedOnePole (5000.0f, fr, 48000.0f).p);
}

TEST (TapeTransport, TapeMixZeroIsTheTapeInputDelayedByDUntouched)
{
    // A fixed seed keeps the random inputs repeatable. The tape input spans ±3, so any saturation
    // on that path would show.
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> dist (-3.0f, 3.0f);
    TapeRig rig (48000.0f);
    rig.c.tapeMix = 0.0f;
    rig.c.tapeWear = 1.0f;
    rig.c.wowFlutter = 1.0f;
    rig.prepare();
    std::vector<float> in (6000);
    for (auto& x : in)
        x = dist (gen);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float y = rig.stepTransport (dist (gen), in[i], 2.0f);
        // Exact equality: at Tape Mix 0 the output is the tape input 1520 samples late, with zeros
        // before that. Full wear and wow change nothing, and the random wet input is ignored.
        ASSERT_EQ (y, i >= 1520 ? in[i - 1520] : 0.0f) << i;
    }
}

TEST (TapeTransport, SaturationBoundsTheWetPath)
{
    TapeRig rig (48000.0f);
    rig.c.tapeMix = 1.0f;
    rig.prepare();
    for (int i = 0; i < 8000; ++i)
    {
        // ±50, alternating every sample, drives the wet path far past full scale, yet each output
        // must stay within ±1.
        const float y = rig.stepTransport (i % 2 ? 50.0f : -50.0f, 0.0f);
        ASSERT_LE (std::fabs (y), 1.0f);
    }
}

//==============================================================================
// The whole engine with the Clean device, the other stages at rest, Tape Mix 0 and Wow Flutter 0:
// an impulse comes out after 31 + 20 + int(fs/32 + 0.5) samples.
TEST (TapeTransportEngine, ImpulseDelayMatchesTheReportedLatency)
{
    for (int rate : { 44100, 48000, 96000 })
    {
        EngineHarness h (rate);
        auto& c = h.controls();
        c.device = 0.0f;
        c.tapeMix = 0.0f;
        c.wowFlutter = 0.0f;
        c.volume = 1.0f;
        const int expected = HLRDSP::latencySamples (rate);
        // At 48 kHz that is 51 + 1500 = 1551 samples: the 31 + 20 of the comment plus the rounded
        // fs/32.
        EXPECT_EQ (expected, 51 + (int) std::lround (rate / 32.0)) << rate;
        const auto in = impulse (expected + 500, 10, 0.5f);
        // The same impulse goes on both inputs and runs in 256-sample blocks, so the latency must
        // hold across block boundaries.
        const auto out = h.run (in, in, 256);
        EXPECT_EQ (argmaxAbs (out), (size_t) (10 + expected)) << rate;
        EXPECT_NEAR (out[(size_t) (10 + expected)], 0.5f, 1e-3f) << "the converter averages the two inputs" << rate;
        // Every other sample must stay under 1e-3, so no spread or second echo appears around the
        // peak.
        for (size_t i = 0; i < out.size(); ++i)
            if (i != (size_t) (10 + expected))
                ASSERT_LT (std::fabs (out[i]), 1e-3f) << rate << " at " << i;
    }
}

TEST (TapeTransportEngine, WetPathLinesUpWithTheDryPath)
{
    // Tape Mix 1 through hysteresis and equaliser: the impulse peak lands on the same sample.
    EngineHarness h (48000);
    auto& c = h.controls();
    c.device = 0.0f;
    c.tapeMix = 1.0f;
    c.wowFlutter = 0.0f;
    c.tapeWear = 0.0f;
    c.volume = 1.0f;
    const auto in = impulse (4000, 1000, 0.05f);
    const auto out = h.run (in, in);
    // 2551 = impulse at 1000 + 31 + 1520: the wet path through hysteresis and equaliser peaks on
    // the same sample as the dry one.
    EXPECT_EQ (argmaxAbs (out), (size_t) (1000 + 31 + 1520));
}
