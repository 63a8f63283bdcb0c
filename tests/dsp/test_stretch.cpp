#include "EngineHarness.h"
#include "TimeStageDriver.h"
#include "stages/Stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
using Driver = StageDriver<Stretch>;

constexpr int warmUp48k = 12000;

// Runs samples of silence (or of x) through the stage.
void runFor (Driver& d, int samples, float x = 0.0f)
{
    for (int i = 0; i < samples; ++i)
        d->process (x, 1.0f, d.tick());
}

void setOn (Driver& d, float on)
{
    d.controls.stretchOn = on;
    d.block();
}
} // namespace

TEST (Stretch, WetZeroIsTheGainedInputExactly)
{
    struct Case { float stretch, mode, grain; };
    for (const Case cs : { Case { 1.0f, 0.0f, 40.0f }, Case { 0.25f, 1.0f, 5.0f }, Case { 3.7f, 0.0f, 200.0f } })
    {
        Driver d;
        d.controls.stretch = cs.stretch;
        d.controls.mode = cs.mode;
        d.controls.grainSize = cs.grain;
        d.block();
        const auto x = noise (30000);
        for (int i = 0; i < (int) x.size(); ++i)
        {
            const float gOut = 0.5f + 0.0001f * float (i % 1000);
            ASSERT_EQ (d->process (x[(size_t) i], gOut, d.tick()), gOut * x[(size_t) i]) << "sample " << i;
        }
    }
}

TEST (Stretch, StretchOneEngagedIsTheInputDelayedByGrainPlusTwo)
{
    struct Case { float mode, grain; int delay; };
    for (const Case cs : { Case { 0.0f, 40.0f, 1922 }, Case { 1.0f, 40.0f, 3842 }, Case { 0.0f, 5.0f, 242 } })
    {
        Driver d;
        d.controls.mode = cs.mode;
        d.controls.grainSize = cs.grain;
        d.block();
        const int engageAt = 15000, total = 60000;
        const auto x = noise (total, 7);
        const float gOut = 1.25f;
        for (int i = 0; i < total; ++i)
        {
            if (i == engageAt)
                setOn (d, 1.0f);
            const float y = d->process (x[(size_t) i], gOut, d.tick());
            if (i < engageAt)
                continue;
            // The wet path is the delayed input up to the rounding of the crossfade (A and B
            // coincide); the wet amount stalls just below 1 in float (about 1 - 3e-5).
            const float W = d->wetAmount;
            const float delayed = gOut * x[(size_t) (i - cs.delay)];
            ASSERT_NEAR (y, gOut * x[(size_t) i] * (1.0f - W) + W * delayed, 1e-6f) << "sample " << i;
            if (i > engageAt + 20000)
                ASSERT_NEAR (y, delayed, 1e-4f) << "sample " << i;
        }
        EXPECT_EQ (d->headOffset, -float (cs.delay));
    }
}

TEST (Stretch, HalfSpeedDropsTheHeadByHalfAGrainAndDoublesTheClickSpacing)
{
    // Stretch 2 directly, and 1.9 snapped to 2 by Sync Stretch.
    struct Case { float knob, sync; };
    for (const Case cs : { Case { 2.0f, 0.0f }, Case { 1.9f, 1.0f } })
    {
        Driver d;
        d.controls.stretch = cs.knob;
        d.controls.syncStretch = cs.sync;
        d.block();

        const int clickSpacing = 9600; // 0.2 s
        const int engageAt = 20000, total = engageAt + 4 * 48000;
        std::vector<float> y ((size_t) total);
        int boundaries = 0;
        for (int i = 0; i < total; ++i)
        {
            if (i == engageAt)
                setOn (d, 1.0f);
            const float before = d->headOffset;
            const float x = i % clickSpacing == 0 ? 1.0f : 0.0f;
            y[(size_t) i] = d->process (x, 1.0f, d.tick());
            if (i > engageAt && d->headOffset != before)
            {
                ++boundaries;
                ASSERT_EQ (d->headOffset - before, -960.0f) << "sample " << i;
                ASSERT_EQ (d->grainPhase, 0) << "sample " << i;
            }
        }
        EXPECT_EQ (d->grain, 1920);
        EXPECT_NEAR (boundaries, (total - engageAt) / 1920, 1);

        // Each click shows in one or two neighbouring grains: take the amplitude-weighted centre of
        // every cluster once the wet amount has settled.
        std::vector<double> centres;
        double sum = 0, weighted = 0;
        int last = -100000;
        for (int i = engageAt + 12000; i < total; ++i)
        {
            const float a = std::fabs (y[(size_t) i]);
            if (a < 0.01f)
                continue;
            if (i - last > 4000 && sum > 0)
            {
                centres.push_back (weighted / sum);
                sum = weighted = 0;
            }
            sum += a;
            weighted += a * i;
            last = i;
        }
        ASSERT_GE (centres.size(), 6u);
        const double spacing = (centres[centres.size() - 2] - centres[1]) / double (centres.size() - 3);
        std::printf ("[ measure  ] Stretch %.2f sync %.0f: click spacing in %d, out %.1f samples (ratio %.4f)\n",
                     cs.knob, cs.sync, clickSpacing, spacing, spacing / clickSpacing);
        EXPECT_NEAR (spacing / clickSpacing, 2.0, 0.01);
    }
}

TEST (Stretch, RampInputAdvancesAtOneOverStretchWithoutSeams)
{
    // A ramp records its own sample number, so the output shows the read position: in Rhythmic mode
    // the crossfade of A and B moves it by exactly 1/U per sample, across grain boundaries too.
    // Engaging late enough for U < 1 to have 5 s of history to jump into; positions stay below
    // 2^18, where float still resolves the increments to 1/64 sample.
    struct Case { float u; int engageAt; };
    for (const Case cs : { Case { 2.0f, 48000 }, Case { 1.5f, 48000 }, Case { 0.75f, 6 * 48000 } })
    {
        const float u = cs.u;
        Driver d;
        d.controls.stretch = u;
        d.block();
        const float scale = 1.0f / 1024.0f;
        const int engageAt = cs.engageAt, total = engageAt + 3 * 48000;
        float previous = 0.0f;
        int checked = 0;
        for (int i = 0; i < total; ++i)
        {
            if (i == engageAt)
                setOn (d, 1.0f);
            const float before = d->headOffset;
            const float y = d->process (float (i) * scale, 1.0f, d.tick());
            const bool jumped = std::fabs (d->headOffset - before) > 100000.0f; // the 5 s range guard
            if (i > engageAt + 15000 && !jumped && !checked++)
                previous = y;
            else if (i > engageAt + 15000 && !jumped)
            {
                ASSERT_NEAR ((y - previous) / scale, 1.0f / u, 0.05f) << "U " << u << " sample " << i;
                previous = y;
            }
            else
                previous = y;
        }
        EXPECT_GT (checked, 100000);
    }
}

TEST (Stretch, FastSettingsJumpFiveSecondsBackOnEngaging)
{
    struct Case { float u; bool jumps; };
    for (const Case cs : { Case { 0.25f, true }, Case { 0.49f, true }, Case { 0.5f, false }, Case { 1.5f, false } })
    {
        Driver d;
        d.controls.stretch = cs.u;
        d.block();
        runFor (d, warmUp48k + 777);
        setOn (d, 1.0f);
        runFor (d, 1);
        EXPECT_EQ (d->headOffset, -1922.0f - (cs.jumps ? 240000.0f : 0.0f)) << "U " << cs.u;
    }
}

TEST (Stretch, GrainLengthFollowsModeAndRate)
{
    struct Case { float fs, mode, grain; int G; };
    for (const Case cs : { Case { 48000, 0, 5, 240 }, Case { 48000, 1, 5, 3840 }, Case { 48000, 1, 40, 3840 },
                           Case { 48000, 1, 100, 4800 }, Case { 48000, 0.5f, 5, 240 }, Case { 44100, 0, 40, 1764 },
                           Case { 44100, 1, 40, 3528 }, Case { 96000, 1, 5, 7680 }, Case { 1000, 0, 1, 2 } })
    {
        Driver d (cs.fs);
        d.controls.mode = cs.mode;
        d.controls.grainSize = cs.grain;
        d.block();
        runFor (d, 1);
        EXPECT_EQ (d->grain, cs.G) << "fs " << cs.fs << " mode " << cs.mode << " grain " << cs.grain;
    }
}

TEST (Stretch, SyncSnapTableAtAndAroundEveryEdge)
{
    const float edges[11] = { 0.291f, 0.417f, 0.583f, 0.708f, 0.875f, 1.167f, 1.417f, 1.75f, 2.333f, 2.833f, 3.5f };
    const float ratios[12] = { 0.25f, 0.333333f, 0.5f, 0.666667f, 0.75f, 1.0f, 1.333333f, 1.5f, 2.0f, 2.666667f, 3.0f, 4.0f };
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ (Stretch::snapRatio (std::nextafter (edges[i], 0.0f)), ratios[i]) << "below " << edges[i];
        EXPECT_EQ (Stretch::snapRatio (edges[i]), ratios[i + 1]) << "at " << edges[i];
        EXPECT_EQ (Stretch::snapRatio (std::nextafter (edges[i], 5.0f)), ratios[i + 1]) << "above " << edges[i];
    }
    EXPECT_EQ (Stretch::snapRatio (0.25f), 0.25f);
    EXPECT_EQ (Stretch::snapRatio (1.0f), 1.0f);
    EXPECT_EQ (Stretch::snapRatio (4.0f), 4.0f);
    EXPECT_NE (Stretch::snapRatio (0.6f), 2.0f / 3.0f); // six-decimal constants, not thirds
}

TEST (Stretch, LatchToggles)
{
    // Steps of (Stretch On, Stretch Latch, samples) and the engage target after each.
    struct Step { float on, latch; int samples; float target; };
    const std::vector<std::vector<Step>> scripts = {
        // press, release, press, release
        { { 1, 1, 50, 1 }, { 0, 1, 50, 1 }, { 1, 1, 50, 0 }, { 0, 1, 50, 0 }, { 1, 1, 1, 1 } },
        // latch switched off while latched: released...
        { { 1, 1, 50, 1 }, { 0, 1, 50, 1 }, { 0, 0, 1, 0 }, { 0, 1, 50, 0 } },
        // ...unless the button is held at that moment
        { { 1, 1, 50, 1 }, { 1, 0, 50, 1 }, { 0, 0, 1, 0 } },
        // latch switched on while held: falls to the cleared latch until the next press
        { { 1, 0, 50, 1 }, { 1, 1, 50, 0 }, { 0, 1, 50, 0 }, { 1, 1, 1, 1 } },
    };
    for (size_t s = 0; s < scripts.size(); ++s)
    {
        Driver d;
        runFor (d, 100);
        for (size_t k = 0; k < scripts[s].size(); ++k)
        {
            const Step st = scripts[s][k];
            d.controls.stretchOn = st.on;
            d.controls.stretchLatch = st.latch;
            d.block();
            runFor (d, st.samples);
            EXPECT_EQ (d->target, st.target) << "script " << s << " step " << k;
        }
    }
}

TEST (Stretch, ReleaseFollowsTheFadePole)
{
    EXPECT_NEAR (Stretch::releasePole (48000.0f, 200.0f), 0.999896f, 1e-6f);
    EXPECT_FLOAT_EQ (Stretch::releasePole (48000.0f, 200.0f), std::exp (-1.0f / 9600.0f));
    EXPECT_EQ (Stretch::releasePole (48000.0f, 0.0f), 0.0f);
    EXPECT_EQ (Stretch::releasePole (48000.0f, 1e-5f), 0.0f);

    Driver d;
    d.controls.fade = 200.0f;
    d.block();
    setOn (d, 1.0f);
    runFor (d, 3000);
    setOn (d, 0.0f);
    const float kR = d->kR;
    const float start = d->wetAmount;
    float before = start;
    for (int i = 0; i < 9600; ++i)
    {
        runFor (d, 1);
        ASSERT_EQ (d->wetAmount, kR * before) << "sample " << i;
        before = d->wetAmount;
    }
    // one time constant of 200 ms
    EXPECT_NEAR (d->wetAmount / start, std::exp (-1.0f), 1e-4f);

    // A new engage while releasing rises again from there with the attack pole.
    setOn (d, 1.0f);
    runFor (d, 1);
    EXPECT_FLOAT_EQ (d->wetAmount, 0.999f * (before - 1.0f) + 1.0f);
    EXPECT_EQ (d->headOffset, -1922.0f);
}

TEST (Stretch, EngagingDuringWarmUpHoldsTheHeadUntilItEnds)
{
    Driver d;
    d.controls.stretch = 2.0f;
    d.block();
    runFor (d, 100);
    setOn (d, 1.0f);
    int i = 100;
    for (; i < warmUp48k; ++i)
    {
        d->process (0.0f, 1.0f, d.tick());
        ASSERT_EQ (d->headOffset, -1922.0f) << "sample " << i;
    }
    // The head starts moving at the first grain boundary after the warm-up.
    int firstMove = -1;
    for (; i < warmUp48k + 4000 && firstMove < 0; ++i)
    {
        d->process (0.0f, 1.0f, d.tick());
        if (d->headOffset != -1922.0f)
            firstMove = i;
    }
    EXPECT_EQ (d->headOffset, -1922.0f - 960.0f);
    EXPECT_EQ (d->grainPhase, 0);
    EXPECT_GE (firstMove, warmUp48k);
    EXPECT_LT (firstMove, warmUp48k + 1920);
}

TEST (Stretch, EngineOutputEngagedAtStretchOneIsTheInputDelayedByGrainAndChain)
{
    // Clean converter (31 samples) and Tape Mix 0 (1520 samples) keep the rest of the chain a plain
    // delay, so the engine output is the stage's own output, and once the wet amount has settled
    // the input delayed by G + 2 + 1551.
    EngineHarness h;
    h.controls().device = 0.0f;
    h.controls().tapeMix = 0.0f;
    h.controls().volume = 1.0f;
    const int engageAt = 15104, total = 50000, converterDelay = 31, tapeDelay = 1520;
    const auto x = noise (total, 3);
    const std::vector<float> head (x.begin(), x.begin() + engageAt), tail (x.begin() + engageAt, x.end());
    auto out = h.run (head, head, 512);
    h.controls().stretchOn = 1.0f;
    const auto rest = h.run (tail, tail, 512);
    out.insert (out.end(), rest.begin(), rest.end());

    Driver d;
    std::vector<float> alone ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        if (i == engageAt)
            setOn (d, 1.0f);
        alone[(size_t) i] = d->process (i >= converterDelay ? x[(size_t) (i - converterDelay)] : 0.0f, 1.0f, d.tick());
    }
    for (int i = tapeDelay; i < total; ++i)
        ASSERT_EQ (out[(size_t) i], alone[(size_t) (i - tapeDelay)]) << "sample " << i;
    for (int i = engageAt + 20000; i < total; ++i)
        ASSERT_NEAR (out[(size_t) i], x[(size_t) (i - 1922 - converterDelay - tapeDelay)], 1e-4f) << "sample " << i;
}
