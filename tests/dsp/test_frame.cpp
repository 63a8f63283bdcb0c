// The engine as a module: its interface, lifecycle and the frame around the stages.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace
{
// Records every call the engine makes while describing its controls.
struct RecordingUI : UI
{
    // calls keeps every call in order, and counts tallies them by kind. labels comes only from the
    // box and input controls, and declarations keeps each key and value in order.
    std::vector<std::string> calls;
    std::map<std::string, int> counts;
    std::vector<std::string> labels;
    std::vector<std::pair<std::string, std::string>> declarations;

    void note (const std::string& what) { calls.push_back (what); ++counts[what]; }
    void openTabBox (const char*) override { note ("openTabBox"); }
    void openHorizontalBox (const char*) override { note ("openHorizontalBox"); }
    void openVerticalBox (const char* l) override { note ("openVerticalBox"); labels.push_back (l); }
    void closeBox() override { note ("closeBox"); }
    void addButton (const char* l, float*) override { note ("addButton"); labels.push_back (l); }
    void addCheckButton (const char* l, float*) override { note ("addCheckButton"); labels.push_back (l); }
    void addVerticalSlider (const char* l, float*, float, float, float, float) override { note ("addVerticalSlider"); labels.push_back (l); }
    void addHorizontalSlider (const char* l, float*, float, float, float, float) override { note ("addHorizontalSlider"); labels.push_back (l); }
    void addNumEntry (const char* l, float*, float, float, float, float) override { note ("addNumEntry"); labels.push_back (l); }
    void addHorizontalBargraph (const char*, float*, float, float) override { note ("bargraph"); }
    void addVerticalBargraph (const char*, float*, float, float) override { note ("bargraph"); }
    void addSoundfile (const char*, const char*, Soundfile**) override { note ("soundfile"); }
    void declare (float* zone, const char* k, const char* v) override
    {
        // A declaration without a zone is counted separately; the test expects none.
        note (zone == nullptr ? "declareNull" : "declare");
        declarations.emplace_back (k, v);
    }
};

struct RecordingMeta : Meta
{
    // Only the keys are kept, in call order, so their sorting can be checked.
    std::vector<std::string> keys;
    void declare (const char* key, const char*) override { keys.push_back (key); }
};

// The seed is taken by value, so the same seed always gives the same noise.
std::vector<float> noise (int n, float amplitude, uint32_t seed = 1)
{
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        // seed >> 8 is a 24-bit value; dividing by 2^23 and subtracting 1 maps it to [-1, 1)
        // before scaling. For example, 2^23 maps to 0.
        x = amplitude * (float (seed >> 8) / float (1 << 23) - 1.0f);
    }
    return v;
}

// With the tape's mix and wow at 0, the chain is a pure delay and gain: the frame shows alone.
void transparentTape (Controls& c)
{
    c.tapeMix = 0.0f;
    c.wowFlutter = 0.0f;
}
} // namespace

TEST (Module, DescribesItsThirtyControlsInOrder)
{
    auto engine = std::make_unique<HLRDSP>();
    RecordingUI ui;
    engine->buildUserInterface (&ui);

    EXPECT_EQ (ui.counts["openVerticalBox"], 1);
    EXPECT_EQ (ui.counts["closeBox"], 1);
    // 14 sliders, 9 number entries, 6 check buttons and 1 button make the thirty controls.
    EXPECT_EQ (ui.counts["declare"], 23);
    EXPECT_EQ (ui.counts["declareNull"], 0);
    EXPECT_EQ (ui.counts["addHorizontalSlider"], 14);
    EXPECT_EQ (ui.counts["addNumEntry"], 9);
    EXPECT_EQ (ui.counts["addCheckButton"], 6);
    EXPECT_EQ (ui.counts["addButton"], 1);
    EXPECT_EQ (ui.counts["bargraph"] + ui.counts["soundfile"] + ui.counts["openTabBox"] + ui.counts["openHorizontalBox"], 0);
    EXPECT_EQ (ui.calls.front(), "openVerticalBox");
    EXPECT_EQ (ui.calls.back(), "closeBox");

    // 31 is the box's label plus the thirty control labels.
    ASSERT_EQ (ui.labels.size(), 31u);
    EXPECT_EQ (ui.labels[0], "HollowmereLoopReviver");
    // Starting at 2 compares labels 1 to 30 and leaves out the box label at 0, so only the
    // controls must come in ascending label order.
    for (size_t i = 2; i < ui.labels.size(); ++i)
        EXPECT_LT (ui.labels[i - 1], ui.labels[i]) << "ascending by label";

    // Declarations come before their control's add call.
    const auto inputGain = std::find (ui.declarations.begin(), ui.declarations.end(),
                                      std::make_pair (std::string ("tooltip"),
                                                      std::string ("Level into the sampler's converter: drives its input stage and clip")));
    ASSERT_NE (inputGain, ui.declarations.end());
    EXPECT_EQ ((inputGain + 1)->first, "unit");
    EXPECT_EQ ((inputGain + 1)->second, "dB");

    EXPECT_EQ (engine->getNumInputs(), 2);
    EXPECT_EQ (engine->getNumOutputs(), 2);
    RecordingMeta meta;
    engine->metadata (&meta);
    EXPECT_TRUE (std::is_sorted (meta.keys.begin(), meta.keys.end()));
    // The metadata keys must be sorted and must include compile_options.
    EXPECT_NE (std::find (meta.keys.begin(), meta.keys.end(), "compile_options"), meta.keys.end());
}

TEST (Module, WorkingRateAndDefaults)
{
    // Rates of 0 or below give a working rate of 1, and 250000 is held to 192000. getSampleRate
    // still returns the value that was passed.
    struct Case { int rate; float fs; } cases[] = { { 0, 1.0f }, { -5, 1.0f }, { 44100, 44100.0f }, { 250000, 192000.0f } };
    auto engine = std::make_unique<HLRDSP>();
    for (const auto& c : cases)
    {
        engine->init (c.rate);
        EXPECT_EQ (engine->getSampleRate(), c.rate);
        EXPECT_EQ (engine->workingRate(), c.fs);
    }
    engine->init (48000);
    const auto& k = engine->controls();
    EXPECT_EQ (k.volume, 0.85f);
    EXPECT_EQ (k.tapeMachine, 3.0f);
    EXPECT_EQ (k.stopTime, 4.0f);
    EXPECT_EQ (k.bpm, 120.0f);
    EXPECT_EQ (k.grainSize, 40.0f);
    EXPECT_EQ (k.tapeStop + k.stretchOn + k.latch + k.loop + k.mute + k.syncStretch + k.stretchLatch, 0.0f);

    // The checks expect 0, 1, 0 and -1 at steps of 16384 through the table.
    EXPECT_EQ (HLRDSP::ftbl5HLRDSPSIG3[0], 0.0f);
    EXPECT_NEAR (HLRDSP::ftbl5HLRDSPSIG3[16384], 1.0f, 1e-7f);
    EXPECT_NEAR (HLRDSP::ftbl5HLRDSPSIG3[32768], 0.0f, 1e-6f);
    EXPECT_NEAR (HLRDSP::ftbl5HLRDSPSIG3[49152], -1.0f, 1e-7f);
}

TEST (Module, InitTwiceEqualsOnceAndACloneRunsIdentically)
{
    const auto input = noise (20000, 0.5f);
    // run feeds the same slice to both inputs in a single compute call and returns only the left
    // output.
    auto run = [&] (HLRDSP& e, const std::vector<float>& in, size_t from, size_t to) {
        std::vector<float> a (in.begin() + (long) from, in.begin() + (long) to), b (a), o0 (a.size()), o1 (a.size());
        float* ins[2] = { a.data(), b.data() };
        float* outs[2] = { o0.data(), o1.data() };
        e.compute ((int) a.size(), ins, outs);
        return o0;
    };

    auto once = std::make_unique<HLRDSP>();
    auto twice = std::make_unique<HLRDSP>();
    once->init (48000);
    twice->init (48000);
    twice->init (48000);
    // Comparing the whole object byte by byte means a second init must leave no byte different
    // from a single one.
    EXPECT_EQ (std::memcmp (once.get(), twice.get(), sizeof (HLRDSP)), 0);

    // A used instance initialised again behaves as a fresh one.
    run (*twice, input, 0, 5000);
    twice->init (48000);
    EXPECT_EQ (run (*once, input, 0, 5000), run (*twice, input, 0, 5000));
    // once is reset so both instances start from the same state before the clone test.
    once->init (48000);

    once->controls().device = 2;
    once->controls().stretchOn = 1;
    once->controls().repitch = 5;
    run (*once, input, 0, 12000);
    // The clone is taken mid-run with stretch and repitch engaged. For the next 8000 samples to
    // match exactly, it must carry all running state.
    std::unique_ptr<dsp> copy (once->clone());
    auto* clone = dynamic_cast<HLRDSP*> (copy.get());
    ASSERT_NE (clone, nullptr);
    EXPECT_EQ (std::memcmp (&once->controls(), &clone->controls(), sizeof (Controls)), 0);
    const auto a = run (*once, input, 12000, 20000);
    const auto b = run (*clone, input, 12000, 20000);
    EXPECT_EQ (a, b);
}

TEST (Frame, SmoothedControlsStartAtTheirValueOnTheFirstSample)
{
    EngineHarness h;
    transparentTape (h.controls());
    h.controls().inputGain = 6.0f;
    h.controls().outputGain = -6.0f;
    h.controls().volume = 0.5f;
    // The input is latency+1 samples long, so the pulse at 0 lands on the last output. There 0.5
    // (0.8 + 0.8) = 0.8, and gIn 10^0.3 = 1.995 times gOut 10^-0.3 = 0.501 is about 1, so with
    // Volume 0.5 the expected value is about 0.4.
    const int latency = HLRDSP::latencySamples (48000);
    std::vector<float> in ((size_t) latency + 1, 0.0f);
    in[0] = 0.8f;
    const auto out = h.run (in, in);
    // 0.5 (x+y) * gIn * gOut * Volume: with gIn*gOut = 1 up to rounding
    EXPECT_NEAR (out[(size_t) latency], 0.8f * std::pow (10.0f, 0.3f) * std::pow (10.0f, -0.3f) * 0.5f, 1e-6f);
}

TEST (Frame, ASmootherAtRestStepsToItsControlAndStaysAsItIs)
{
    // The stages skip the steps of a resting smoother; a step must give nothing else. The engine
    // runs with flush-to-zero, which ends the tail at +0.
    const hlr::NoDenormals noDenormals;
    // The comparison is on bit patterns, so +0 and -0 count as different.
    const auto bits = [] (float v) {
        uint32_t u;
        std::memcpy (&u, &v, sizeof u);
        return u;
    };
    for (float x : { 0.0f, -0.0f, 0.3f, -24.0f, 1.0e-30f, 200.0f })
        for (float pole : { 0.999f, 0.5f })
        {
            Smoother s;
            s.step (x + 1.0f, 0, pole);
            // The loop is capped so a smoother that never rests fails the assertion below instead
            // of looping forever.
            for (int i = 0; i < 200000 && ! s.resting (x); ++i)
                s.step (x, 1, pole);
            ASSERT_TRUE (s.resting (x)) << x;
            // At rest, a step must return x exactly and leave s and xPrev unchanged for both P
            // values, so skipping the step cannot change the output.
            for (int P : { 1, 0 })
            {
                Smoother t = s;
                EXPECT_EQ (bits (t.step (x, P, pole)), bits (x)) << x;
                EXPECT_EQ (bits (t.s), bits (s.s)) << x;
                EXPECT_EQ (bits (t.xPrev), bits (s.xPrev)) << x;
            }
            // Not at rest while it moves, nor for another control.
            Smoother moving = s;
            moving.step (x + 1.0f, 1, pole);
            EXPECT_FALSE (moving.resting (x + 1.0f)) << x;
            EXPECT_FALSE (s.resting (x + 1.0f)) << x;
        }
}

TEST (Frame, MuteFadesByPoint999PerSampleAndNeverClicks)
{
    EngineHarness h;
    transparentTape (h.controls());
    std::vector<float> dc (6000, 0.5f);
    auto steady = h.run (dc, dc);
    // After 6000 samples the output is 0.5 (0.5 + 0.5) times the default volume 0.85, which is
    // 0.425.
    ASSERT_EQ (steady.back(), 0.85f * 0.5f);

    h.controls().mute = 1.0f;
    const auto out = h.run (std::vector<float> (10001, 0.5f), std::vector<float> (10001, 0.5f));
    for (int k = 0; k <= 10000; k += 250)
    {
        // 1 - smoothed Mute cancels in float: allow its rounding near the end of the fade.
        const double expected = 0.425 * std::pow (double (0.999f), k + 1);
        // A relative bound with a 1e-7 floor keeps the check meaningful once expected is tiny.
        EXPECT_NEAR (out[(size_t) k], expected, std::max (1e-5 * expected, 1e-7)) << k;
    }
    EXPECT_NEAR (20.0 * std::log10 (out[999] / 0.425), -8.7, 0.05);
    EXPECT_NEAR (20.0 * std::log10 (out[9999] / 0.425), -86.9, 0.2);
}

TEST (Frame, OutputsAreBitIdenticalSumHalvedAndClamped)
{
    EngineHarness h;
    transparentTape (h.controls());
    const auto a = noise (4000, 0.5f, 7);
    auto out = h.run (a, a);
    // Both outputs carry the same halved sum, so left and right must match bit for bit.
    EXPECT_EQ (out, h.lastRight);

    // Opposite phases cancel completely.
    EngineHarness cancel;
    transparentTape (cancel.controls());
    std::vector<float> neg (a);
    for (auto& v : neg)
        v = -v;
    // a[i] + (-a[i]) is exactly zero in float, so every output must be exactly 0.
    out = cancel.run (a, neg);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    // +48 dB of gain makes every inner value huge; the output stops at exactly ±4.
    EngineHarness loud;
    transparentTape (loud.controls());
    loud.controls().inputGain = 24.0f;
    loud.controls().outputGain = 24.0f;
    loud.controls().volume = 1.0f;
    // +48 dB is about 251 times, so 0.9 noise can reach about 226, far past the ±4 limit.
    out = loud.run (noise (6000, 0.9f, 9), noise (6000, 0.9f, 9));
    int clampedHigh = 0, clampedLow = 0;
    for (float v : out)
    {
        ASSERT_LE (std::abs (v), 4.0f);
        clampedHigh += v == 4.0f;
        clampedLow += v == -4.0f;
    }
    EXPECT_GT (clampedHigh, 100);
    EXPECT_GT (clampedLow, 100);
}

TEST (Frame, AZeroLengthCallChangesNothing)
{
    EngineHarness h;
    h.controls().stretchOn = 1.0f;
    h.run (noise (3000, 0.5f), noise (3000, 0.5f));
    // The copy is taken after 3000 samples and given the same control change. Only compute could
    // then make the objects differ.
    auto before = std::make_unique<HLRDSP> (*h.engine);
    h.controls().device = 5.0f; // controls change, but no sample runs
    before->controls().device = 5.0f;
    float dummy = 0.0f;
    float* ins[2] = { &dummy, &dummy };
    float* outs[2] = { &dummy, &dummy };
    h.engine->compute (0, ins, outs);
    // A negative count must be treated like zero: no samples and no state change.
    h.engine->compute (-3, ins, outs);
    EXPECT_EQ (std::memcmp (before.get(), h.engine.get(), sizeof (HLRDSP)), 0);
}

TEST (Module, OneInstanceHoldsEverythingInline)
{
    const double mib = double (sizeof (HLRDSP)) / (1024.0 * 1024.0);
    std::printf ("HLRDSP instance: %zu bytes (%.3f MiB)\n", sizeof (HLRDSP), mib);
    // The bounds catch any large change in the instance's inline size; the printf reports the
    // exact figure.
    EXPECT_GT (mib, 16.0);
    EXPECT_LE (mib, 16.5);
}

TEST (Frame, NonFiniteSamplesEnterAsSilenceAndNeverLeave)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float in, out; } cases[] = { { nan, 0 }, { inf, 0 }, { -inf, 0 }, { 5, 4 }, { -5, -4 }, { 0.25f, 0.25f } };
    for (const auto& c : cases)
    {
        // safetyClamp turns NaN and infinities into 0 and limits to ±4. finiteOrZero only replaces
        // non-finite values.
        EXPECT_EQ (hlr::safetyClamp (c.in), c.out);
        EXPECT_EQ (hlr::finiteOrZero (c.in), std::isfinite (c.in) ? c.in : 0.0f);
    }

    // One second of noise with NaN and infinities, then clean noise, through every stage engaged.
    auto dirty = noise (96000, 0.5f, 3), dirtyRight = noise (96000, 0.5f, 4);
    auto clean = dirty, cleanRight = dirtyRight;
    // 49 positions from 100 to 47956, cycling NaN, +inf and -inf by i%3, with NaN on the right
    // only at even i. The clean copies hold 0 at the same places, so a bad sample must act exactly
    // as silence.
    for (size_t i = 100; i < 48000; i += 997)
    {
        dirty[i] = (i % 3 == 0) ? nan : (i % 3 == 1 ? inf : -inf);
        clean[i] = 0.0f;
        if (i % 2 == 0)
        {
            dirtyRight[i] = nan;
            cleanRight[i] = 0.0f;
        }
    }
    // Device, stretch, repitch, tape machine and loop are all engaged, so every stage sees the bad
    // samples.
    auto engaged = [] (Controls& c) {
        c.device = 1; c.stretchOn = 1; c.stretch = 1.5f; c.repitch = 5; c.tapeMachine = 5; c.loop = 1;
    };
    EngineHarness a, b;
    engaged (a.controls());
    engaged (b.controls());
    const auto outDirty = a.run (dirty, dirtyRight, 512);
    const auto outClean = b.run (clean, cleanRight, 512);
    for (size_t i = 0; i < outDirty.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (outDirty[i])) << i;
        ASSERT_LE (std::abs (outDirty[i]), 4.0f) << i;
        ASSERT_EQ (outDirty[i], outClean[i]) << i;
    }
}
