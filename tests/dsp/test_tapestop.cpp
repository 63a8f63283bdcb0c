#include "EngineHarness.h"
#include "TimeStageDriver.h"
#include "stages/TapeStop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
using Driver = StageDriver<TapeStop>;

void runFor (Driver& d, int samples)
{
    for (int i = 0; i < samples; ++i)
        d->process (0.0f, d.tick());
}

void press (Driver& d, float button)
{
    d.controls.tapeStop = button;
    d.block();
}

// Samples until the ramp reaches `target`, counting the sample that reaches it; -1 if not in `limit`.
int samplesUntilRamp (Driver& d, float target, int limit)
{
    for (int k = 1; k <= limit; ++k)
    {
        d->process (0.0f, d.tick());
        if (d->ramp == target)
            return k;
    }
    return -1;
}
} // namespace

TEST (TapeStop, StopDurationFromTempoAndNoteValue)
{
    const float beats[13] = { 0.125f, 0.25f, 0.333333f, 0.375f, 0.5f, 0.666667f, 0.75f,
                              1.0f, 1.333333f, 1.5f, 2.0f, 3.0f, 4.0f };
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (TapeStop::beatsFor (float (i)), beats[i]) << "entry " << i;
    for (const float other : { -1.0f, 0.5f, 4.2f, 12.5f, 13.0f })
        EXPECT_EQ (TapeStop::beatsFor (other), 4.0f) << "value " << other;

    struct Case { float bpm, stopTime; float D; };
    for (const Case cs : { Case { 120, 4, 12000 }, Case { 300, 0, 1200 }, Case { 30, 12, 384000 },
                           Case { 90, 4, 16000 }, Case { 120, 2, 7999.992f }, Case { 120, 13, 96000 } })
    {
        Driver d;
        d.controls.bpm = cs.bpm;
        d.controls.stopTime = cs.stopTime;
        d.block();
        EXPECT_FLOAT_EQ (d->stopLength, cs.D) << cs.bpm << " BPM, entry " << cs.stopTime;
    }
    EXPECT_EQ (TapeStop::stopDuration (2880000.0f, 300.0f, 0.0f), 1.0f); // never below one sample

    // Standstill 12000 samples after the gate opens (120 BPM, "1/8"). The float ramp accumulates
    // 1/12000 to just below 1 by then (speed about 3e-5, recording long stopped, playback level
    // below -140 dB) and lands on 1 exactly one sample later.
    Driver d;
    runFor (d, 50);
    press (d, 1.0f);
    runFor (d, 11999);
    EXPECT_GT (d->speed, 5e-5f);
    runFor (d, 1);
    EXPECT_LT (d->speed, 1e-4f);
    EXPECT_GT (d->ramp, 0.9999f);
    runFor (d, 1);
    EXPECT_EQ (d->ramp, 1.0f);
    EXPECT_EQ (d->speed, 0.0f);
}

TEST (TapeStop, SpeedAgainstRampForThreeCurves)
{
    const float ramps[5] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    struct Case { float c; float speed[5]; };
    for (const Case cs : { Case { 0.0f, { 1, 0.75f, 0.5f, 0.25f, 0 } },
                           Case { 0.5f, { 1, 0.515832f, 0.287929f, 0.133447f, 0 } },
                           Case { 1.0f, { 1, 0.281665f, 0.075858f, 0.016894f, 0 } } })
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (TapeStop::speedFor (cs.c, ramps[i]), cs.speed[i], 1e-6f) << "curve " << cs.c << " ramp " << ramps[i];
    for (const float ramp : { 0.1f, 0.37f, 0.9f })
        EXPECT_EQ (TapeStop::speedFor (0.0f, ramp), 1.0f - ramp);
}

TEST (TapeStop, LoopCyclesOnAndOffFromTheFirstSample)
{
    Driver d;
    runFor (d, 100);
    d.controls.loop = 1.0f;
    d.controls.tapeStop = 1.0f; // the button does nothing while Loop runs without Latch
    d.block();
    std::vector<int> runs;
    int current = -1, length = 0;
    for (int i = 0; i < 3 * 24001; ++i)
    {
        d->process (0.0f, d.tick());
        if (i == 0)
            EXPECT_EQ (d->gate, 1);
        if (d->gate == current)
            ++length;
        else
        {
            if (current >= 0)
                runs.push_back (length);
            current = d->gate;
            length = 1;
        }
    }
    runs.push_back (length);
    EXPECT_EQ (runs, (std::vector<int> { 12000, 12001, 12000, 12001, 12000, 12001 }));

    // Switching Loop off resets the cycle.
    d.controls.loop = 0.0f;
    d.controls.tapeStop = 0.0f;
    d.block();
    runFor (d, 1);
    EXPECT_EQ (d->counter, 0.0f);
}

TEST (TapeStop, MomentaryPressShorterThanTheStopReturnsAsFast)
{
    for (const int held : { 1, 777, 5000, 11999 })
    {
        Driver d;
        runFor (d, 10);
        press (d, 1.0f);
        runFor (d, held);
        EXPECT_LT (d->speed, 1.0f);
        press (d, 0.0f);
        runFor (d, held - 1);
        EXPECT_LT (d->speed, 1.0f - 1e-5f) << "held " << held;
        runFor (d, 1);
        // The float ramp may keep a residue of a few 1e-8 for one more sample; the speed is 1.
        EXPECT_LT (d->ramp, 1e-7f) << "held " << held;
        EXPECT_NEAR (d->speed, 1.0f, 1e-6f) << "held " << held;
        runFor (d, 1);
        EXPECT_EQ (d->ramp, 0.0f) << "held " << held;
    }
}

TEST (TapeStop, PlaybackFollowsTheSpeedThroughTheRecording)
{
    // Each slot holds its own sample number, so the played-back value is the read position.
    Driver d;
    d.controls.stopCurve = 0.0f;
    d.block();
    int k = 0;
    for (; k < 1000; ++k)
        d->process (float (k), d.tick());
    press (d, 1.0f);
    for (int i = 0; i < 9000; ++i, ++k) // down to speed 0.25, where the level is still 1
    {
        const double position = d->readIndex + double (d->readFraction);
        const float y = float (k);
        const float s = d->process (y, d.tick());
        const double next = d->readIndex + double (d->readFraction);
        if (d->speed < 0.99f) // at 99 % and above the idle head still sits one sample behind
            ASSERT_NEAR (next - position, d->speed, 1e-3) << "sample " << i;
        if (d->mixAmount > 0.5f)
            ASSERT_NEAR ((s - y * (1.0f - d->mixAmount)) / d->mixAmount, position, 0.02) << "sample " << i;
    }
    EXPECT_NEAR (d->speed, 0.25f, 1e-3f);
    EXPECT_GT (float (k) - (d->readIndex + d->readFraction), 2000.0f); // well behind the live signal
}

TEST (TapeStop, ReadHeadStaysBetweenTwoAndLMinusFourBehind)
{
    // Raw distance between the heads -> distance actually used, with the stop running at speed < 1.
    struct Case { int raw, used; };
    for (const Case cs : { Case { 1000, 1000 }, Case { 2, 2 }, Case { 1, 2 }, Case { 0, 2 },
                           Case { 479996, 479996 }, Case { 479997, 479996 }, Case { 479999, 479996 } })
    {
        Driver d;
        press (d, 1.0f);
        d->ramp = 0.5f;
        d->writeIndex = 300;
        d->readIndex = (300 - cs.raw + d->length) % d->length;
        d->readFraction = 0.0f;
        d->process (0.0f, d.tick());
        EXPECT_EQ (d->readIndex, (300 - cs.used + d->length) % d->length) << "raw " << cs.raw;
    }
}

TEST (TapeStop, LatchStartsOneSampleAfterThePressAndReleasesOnTheNext)
{
    Driver d;
    d.controls.latch = 1.0f;
    d.block();
    runFor (d, 10);

    // Each step: button value, samples, and the gate expected on each of them.
    struct Step { float button; int samples; int firstGate, laterGates; };
    const Step steps[] = { { 1, 40, 0, 1 }, { 0, 100, 1, 1 }, { 1, 40, 1, 0 }, { 0, 100, 0, 0 }, { 1, 5, 0, 1 } };
    for (const Step& st : steps)
    {
        press (d, st.button);
        for (int k = 0; k < st.samples; ++k)
        {
            d->process (0.0f, d.tick());
            ASSERT_EQ (d->gate, k == 0 ? st.firstGate : st.laterGates) << "button " << st.button << " sample " << k;
        }
    }

    // Latch switched off clears the latched stop.
    d.controls.latch = 0.0f;
    d.controls.tapeStop = 0.0f;
    d.block();
    runFor (d, 2);
    EXPECT_EQ (d->gate, 0);
    EXPECT_EQ (d->latched, 0.0f);
}

TEST (TapeStop, HeldFullStopLeavesOnlyTheFadingLiveSignal)
{
    Driver d;
    press (d, 1.0f);
    const auto y = noise (30000, 11);
    for (int i = 0; i < (int) y.size(); ++i)
    {
        const float s = d->process (y[(size_t) i], d.tick());
        if (d->ramp == 1.0f)
            ASSERT_EQ (s, y[(size_t) i] * (1.0f - d->mixAmount)) << "sample " << i;
    }
    EXPECT_EQ (d->ramp, 1.0f);
    EXPECT_LT (d->mixAmount, 1.0f);
    EXPECT_GT (d->mixAmount, 0.9999f);
}

TEST (TapeStop, AfterClearTheOutputIsTheInputExactly)
{
    Driver d;
    const auto y = noise (20000, 12);
    for (int i = 0; i < (int) y.size(); ++i)
        ASSERT_EQ (d->process (y[(size_t) i], d.tick()), y[(size_t) i]) << "sample " << i;
}

TEST (TapeStop, LongestStopLeavesTheReadHeadInsideTheBuffer)
{
    // 30 BPM, whole note: 8 s down, 8 s up. The read head falls furthest behind just before the
    // stop mix has died away and it snaps back to the write head.
    struct Case { float curve; double seconds; };
    for (const Case cs : { Case { 0.5f, 9.8 }, Case { 0.0f, 7.7 }, Case { 1.0f, 8.5 } })
    {
        Driver d;
        d.controls.bpm = 30.0f;
        d.controls.stopTime = 12.0f;
        d.controls.stopCurve = cs.curve;
        d.block();
        runFor (d, 100);
        press (d, 1.0f);
        // The float ramp takes 382975 samples rather than 384000 each way.
        const int down = samplesUntilRamp (d, 1.0f, 400000);
        EXPECT_NEAR (down, 384000, 0.003 * 384000);
        runFor (d, 1000);
        press (d, 0.0f);
        int farthest = 0;
        for (int i = 0; i < 400000; ++i)
        {
            d->process (0.0f, d.tick());
            int distance = d->writeIndex - d->readIndex;
            if (distance < 0)
                distance += d->length;
            farthest = std::max (farthest, distance);
        }
        EXPECT_EQ (d->ramp, 0.0f);
        EXPECT_EQ (d->readIndex, d->writeIndex - 2); // back at rest: one behind the slot just written
        std::printf ("[ measure  ] 30 BPM whole note, curve %.1f: ramp %d samples; read head at most %.3f s behind (limit %.3f s)\n",
                     cs.curve, down, farthest / 48000.0, (d->length - 4) / 48000.0);
        EXPECT_NEAR (farthest / 48000.0, cs.seconds, 0.1) << "curve " << cs.curve;
        EXPECT_LT (farthest, d->length - 4) << "curve " << cs.curve;
    }
}

TEST (TapeStop, EngineTakesTheStopDurationFromTheTempoSlot)
{
    // The processor writes the host tempo into the BPM slot; at 90 BPM "1/8" lasts 16000 samples.
    EngineHarness h;
    h.controls().bpm = 90.0f;
    h.runSilence (64);
    h.controls().tapeStop = 1.0f;
    h.runSilence (8000);
    EXPECT_FLOAT_EQ (h.engine->tapeStopStage().stopLength, 16000.0f);
    EXPECT_NEAR (h.engine->tapeStopStage().ramp, 0.5f, 1e-3f); // 2/3 at the default 120 BPM
    h.runSilence (8000);
    EXPECT_GT (h.engine->tapeStopStage().ramp, 0.9999f);
    EXPECT_LT (h.engine->tapeStopStage().speed, 1e-6f);
}

TEST (TapeStop, EngineOutputIsTheStageOnTheDelayedChain)
{
    // Clean converter and Tape Mix 0 make the chain before the stop a plain 31 + 1520 sample delay.
    EngineHarness h;
    h.controls().device = 0.0f;
    h.controls().tapeMix = 0.0f;
    h.controls().volume = 1.0f;
    const int total = 40000, chainDelay = HLRDSP::latencySamples (48000), pressAt = 8192, releaseAt = 8192 + 6144;
    const auto x = noise (total, 31);

    std::vector<float> out;
    auto runPart = [&] (int from, int to) {
        const std::vector<float> part (x.begin() + from, x.begin() + to);
        const auto o = h.run (part, part, 256);
        out.insert (out.end(), o.begin(), o.end());
    };
    runPart (0, pressAt);
    h.controls().tapeStop = 1.0f;
    runPart (pressAt, releaseAt);
    h.controls().tapeStop = 0.0f;
    runPart (releaseAt, total);

    Driver d;
    for (int i = 0; i < total; ++i)
    {
        if (i == pressAt || i == releaseAt)
            press (d, i == pressAt ? 1.0f : 0.0f);
        const float s = d->process (i >= chainDelay ? x[(size_t) (i - chainDelay)] : 0.0f, d.tick());
        ASSERT_EQ (out[(size_t) i], s) << "sample " << i;
    }
}
