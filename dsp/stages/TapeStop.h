#pragma once

#include "../Controls.h"
#include "../Rate.h"
#include "../Smoother.h"
#include "../Tick.h"
#include "RingIndex.h"

#include <algorithm>
#include <cmath>

// Tape stop timed to the host tempo, with curve, latch and loop. Records its input into a 10 s
// buffer and plays it back with a head whose speed follows the stop ramp.
struct TapeStop
{
    static constexpr int bufferSize = hlr::tenSecondBufferSize;
    static constexpr int lastIndex = bufferSize - 1;

    // Stop Time menu value to quarter notes; the triplets are six-decimal constants on purpose.
    static float beatsFor (float stopTime) noexcept
    {
        static constexpr float beats[12] = { 0.125f, 0.25f, 0.333333f, 0.375f, 0.5f, 0.666667f,
                                             0.75f, 1.0f, 1.333333f, 1.5f, 2.0f, 3.0f };
        for (int i = 0; i < 12; ++i)
            if (stopTime == float (i))
                return beats[i];
        return 4.0f;
    }

    // Samples one stop (or one resume) takes; never below one so the ramp never overshoots.
    static float stopDuration (float samplesPerMinute, float bpm, float beats) noexcept
    {
        return std::max ((samplesPerMinute / bpm) * beats, 1.0f);
    }

    // Playback speed at a ramp position: 1 at ramp 0, 0 at ramp 1, straight (c = 0) to exponential (c = 1).
    static float speedFor (float c, float ramp) noexcept { return speedFrom (c, ramp, rampExp (ramp)); }

    // exp(-5 ramp); exp(-0) is exactly 1.
    static float rampExp (float ramp) noexcept { return ramp == 0.0f ? 1.0f : std::exp (-5.0f * ramp); }

    static float speedFrom (float c, float ramp, float ex) noexcept
    {
        return c * 1.0067836f * (ex - 0.006737947f) + (1.0f - c) * (1.0f - ramp);
    }

    void setRate (float fs) noexcept
    {
        length = int (10.0f * fs);
        distanceLimit = length - 4;
        samplesPerMinute = 60.0f * fs;
        mixPole = hlr::eightMsPole (fs);
        mixGain = 1.0f - mixPole;
        std::fill (buffer, buffer + bufferSize, 0.0f);
    }

    void clear() noexcept
    {
        latched = 0.0f;
        previousButton = 0.0f;
        ramp = 0.0f;
        counter = 0.0f;
        curveSmoother.clear();
        curveSteady = false;
        writeIndex = 0;
        mixAmount = 0.0f;
        readIndex = 0;
        readFraction = 0.0f;
        gate = 0;
        speed = 1.0f;
        expRamp = 0.0f;
        expValue = 1.0f;
    }

    void prepareBlock (const Controls& c) noexcept
    {
        tapeStopKnob = c.tapeStop;
        latchOn = c.latch;
        loopOn = c.loop;
        curveKnob = c.stopCurve;
        stopLength = stopDuration (samplesPerMinute, c.bpm, beatsFor (c.stopTime));
        step = 1.0f / stopLength;
        cycleLimit = 2.0f * stopLength;
        button = c.tapeStop > 0.5f ? 1.0f : 0.0f;
        // A curve smoother at rest gives the control for the whole block.
        curveSteady = curveSmoother.resting (curveKnob);

        // At rest for the whole block: no latch, loop or press, the ramp at zero and the stopped
        // signal out of the mix. Then each sample only records and moves the heads, and passes
        // its input (see process).
        restSpeed = speedFrom (curveKnob, 0.0f, expValue);
        resting = latchOn < 0.5f && loopOn <= 0.5f && button == 0.0f && curveSteady && hlr::sameBits (ramp, 0.0f)
               && hlr::sameBits (expRamp, 0.0f) && hlr::sameBits (mixAmount, 0.0f) && restSpeed >= 0.99f;
    }

    // y: the tape stage output. Returns the input of Volume and Mute.
    float process (float y, const Tick& t) noexcept
    {
        if (resting && y != 0.0f)
        {
            // The steps below as they fall at rest: the gate shut, the ramp, counter and mix at
            // zero, the speed fixed, the read head one behind the write head.
            const int w = writeIndex;
            latched = 0.0f;
            previousButton = tapeStopKnob;
            counter = 0.0f;
            gate = 0;
            speed = restSpeed;
            writeIndex = hlr::modIndex (w + 1, length);
            readIndex = hlr::modIndex (length + w - 1, length);
            readFraction = 0.0f;
            buffer[hlr::clampIndex (w, lastIndex)] = y;
            return y;
        }

        // Control part
        float latchedNow = 0.0f;
        if (latchOn >= 0.5f)
            latchedNow = tapeStopKnob > previousButton ? 1.0f - latched : latched;

        // The gate follows the latch one sample late.
        float g;
        if (loopOn > 0.5f)
            g = (latchOn > 0.5f ? latched : 1.0f) * (counter < stopLength ? 1.0f : 0.0f);
        else
            g = latchOn > 0.5f ? latched : button;
        gate = int (g);

        const float rampNow = gate != 0 ? std::min (ramp + step, 1.0f) : std::max (ramp - step, 0.0f);
        const float counterNow = loopOn > 0.5f ? (counter >= cycleLimit ? 0.0f : counter + 1.0f) : 0.0f;
        const float c = curveSteady ? curveKnob : curveSmoother.step (curveKnob, t.P);
        // The ramp rests at 0 or 1 most of the time: the exponential is redone only when it moves.
        if (! hlr::sameBits (rampNow, expRamp))
        {
            expRamp = rampNow;
            expValue = rampExp (rampNow);
        }
        speed = speedFrom (c, rampNow, expValue);

        const int w = writeIndex;
        const int wNext = speed >= 0.02f ? hlr::modIndex (w + 1, length) : w;
        const float mixNow = (speed < 0.99f ? 1.0f : 0.0f) * mixGain + mixPole * mixAmount;

        const bool active = speed < 0.99f || mixNow > 0.001f;
        const float f = readFraction;
        int readNext;
        float fractionNext;
        // Without the stopped signal in the mix the input passes bit for bit (as in the stretch):
        // the head's place and sample only when they count.
        const bool passing = mixNow == 0.0f && y != 0.0f && ! active;
        int base = 0;
        if (! passing)
        {
            int distance = w - readIndex;
            if (distance < 0)
                distance += length;
            distance = std::max (std::min (distance, distanceLimit), 2);
            base = hlr::modIndex (length + w - distance, length);
        }
        if (active)
        {
            const float advanced = f + speed;
            const int whole = int (advanced);
            readNext = hlr::modIndex (base + whole, length);
            fractionNext = advanced - float (whole);
        }
        else
        {
            readNext = hlr::modIndex (length + w - 1, length);
            fractionNext = 0.0f;
        }

        // Audio part
        buffer[hlr::clampIndex (w, lastIndex)] = y;
        float s = y;
        if (! passing)
        {
            const float v = hlr::ringRead (buffer, base, length, lastIndex, f);
            const float level = std::min (6.0f * speed, 1.0f);
            s = y * (1.0f - mixNow) + level * level * mixNow * v;
        }

        latched = latchedNow;
        previousButton = tapeStopKnob;
        ramp = rampNow;
        counter = counterNow;
        writeIndex = wNext;
        mixAmount = mixNow;
        readIndex = readNext;
        readFraction = fractionNext;
        return s;
    }

    // Rate constants
    int length = 10;
    int distanceLimit = 6; // length - 4
    float samplesPerMinute = 60.0f;
    float mixPole = 0.0f, mixGain = 1.0f;

    // Block values
    float tapeStopKnob = 0.0f, latchOn = 0.0f, loopOn = 0.0f, curveKnob = 0.5f;
    float stopLength = 1.0f, step = 1.0f, cycleLimit = 2.0f, button = 0.0f;
    bool curveSteady = false;    // the curve smoother rests for the block
    bool resting = false;        // and everything else rests too
    bool spareFlags[2] = {};     // no padding
    float restSpeed = 1.0f;      // the speed at rest with this curve

    // State, as left by the previous sample
    float latched = 0.0f;
    float previousButton = 0.0f;
    float ramp = 0.0f;
    float counter = 0.0f;
    Smoother curveSmoother;
    int writeIndex = 0;
    float mixAmount = 0.0f;
    int readIndex = 0;
    float readFraction = 0.0f;
    int gate = 0;       // for inspection
    float speed = 1.0f; // for inspection
    float expRamp = 0.0f, expValue = 1.0f; // rampExp (expRamp)

    float buffer[bufferSize];
};
