#pragma once

#include "../Controls.h"
#include "../FastMath.h"
#include "../Rate.h"
#include "../Smoother.h"
#include "../Tick.h"
#include "RingIndex.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Granular time stretch engaged by Stretch On (or its latch). Records every sample into a 10 s
// capture buffer and reads it back with two heads crossfaded grain by grain: inside a grain both
// heads run at normal speed (pitch kept), at each boundary the position moves by the lag.
struct Stretch
{
    static constexpr int bufferSize = hlr::tenSecondBufferSize;
    static constexpr int lastIndex = bufferSize - 1;

    // Sync Stretch ratios. The thirds are six-decimal constants on purpose.
    static float snapRatio (float u) noexcept
    {
        static constexpr float below[11] = { 0.291f, 0.417f, 0.583f, 0.708f, 0.875f, 1.167f,
                                             1.417f, 1.75f, 2.333f, 2.833f, 3.5f };
        static constexpr float ratio[12] = { 0.25f, 0.333333f, 0.5f, 0.666667f, 0.75f, 1.0f,
                                             1.333333f, 1.5f, 2.0f, 2.666667f, 3.0f, 4.0f };
        for (int i = 0; i < 11; ++i)
            if (u < below[i]) // a value on a threshold takes the next ratio up
                return ratio[i];
        return ratio[11];
    }

    // One-pole release with a time constant of Fade ms; a vanishing Fade drops at once.
    static float releasePole (float fs, float fadeMs) noexcept
    {
        const float seconds = 0.001f * fadeMs;
        if (std::fabs (seconds) < FLT_EPSILON)
            return 0.0f;
        return std::exp (-(1.0f / fs) / seconds);
    }

    static int grainLength (float grainMs, float msScale, int melodicFloor, bool melodic) noexcept
    {
        int g = int (grainMs * msScale);
        if (melodic)
            g = std::max (melodicFloor, g);
        return std::max (g, 2);
    }

    // How far the read position falls behind per grain: positive when slowing down.
    static float lagPerGrain (float u, int grain) noexcept
    {
        return (1.0f - 1.0f / std::max (u, 0.25f)) * float (grain);
    }

    // Keeps both heads two samples behind the write head and inside the last L - 3 samples,
    // by one 5 s jump at most.
    static float rangeGuard (float rc, float lag, int length, float wrapJump) noexcept
    {
        if (rc > -(std::max (-lag, 0.0f) + 2.0f))
            return rc - wrapJump;
        if (rc - std::max (lag, 0.0f) < -float (length - 3))
            return rc + wrapJump;
        return rc;
    }

    void setRate (float fsIn) noexcept
    {
        fs = fsIn;
        length = int (10.0f * fs);
        msScale = 0.001f * fs;
        melodicFloor = int (0.08f * fs);
        warmUp = int (0.25f * fs);
        wrapJump = 5.0f * fs;
        indexBias = 2 * length;
        std::fill (capture, capture + bufferSize, 0.0f);
    }

    void clear() noexcept
    {
        writeIndex = 0;
        grainSmoother.clear();
        stretchSmoother.clear();
        settled = false;
        latched = 0.0f;
        previousOn = 0.0f;
        target = 0.0f;
        headOffset = 0.0f;
        grainPhase = 0;
        wetAmount = 0.0f;
    }

    void prepareBlock (const Controls& c) noexcept
    {
        grainMs = c.grainSize;
        stretchKnob = c.stretch;
        stretchOn = c.stretchOn;
        latchOn = c.stretchLatch;
        melodic = c.mode == 1.0f;
        sync = int (c.syncStretch) != 0;
        kR = releasePole (fs, c.fade);
        // Smoothers at rest give their controls, and the grain and lag stay put for the block.
        settled = grainSmoother.resting (grainMs) && stretchSmoother.resting (stretchKnob);
        if (settled)
        {
            settledGrain = grainLength (grainMs, msScale, melodicFloor, melodic);
            settledLag = lagPerGrain (ratioFor (stretchKnob), settledGrain);
        }
    }

    float ratioFor (float stretchS) const noexcept
    {
        const float U = hlr::clampTo (stretchS, 0.25f, 4.0f);
        return sync ? snapRatio (U) : U;
    }

    // x: converter output; gOut: Output Gain factor. Returns the input of the repitch stage.
    float process (float x, float gOut, const Tick& t) noexcept
    {
        // Control part: depends only on controls and the previous sample's state.
        const int writeNext = hlr::modIndex (writeIndex + 1, length);
        int grainSamples = settledGrain;
        float lag = settledLag;
        if (! settled)
        {
            grainSamples = grainLength (grainSmoother.step (grainMs, t.P), msScale, melodicFloor, melodic);
            lag = lagPerGrain (ratioFor (stretchSmoother.step (stretchKnob, t.P)), grainSamples);
        }

        float latchedNow = 0.0f;
        if (latchOn >= 0.5f)
            latchedNow = stretchOn > previousOn ? 1.0f - latched : latched;
        const float engage = latchOn > 0.5f ? latchedNow : stretchOn;

        const int phaseNext = grainPhase + 1;
        float offsetNext;
        if (engage > target || t.cPrev < warmUp)
            offsetNext = -float (grainSamples + 2);
        else
            offsetNext = phaseNext >= grainSamples ? headOffset - lag : headOffset;
        offsetNext = rangeGuard (offsetNext, lag, length, wrapJump);

        // Audio part: the heads read with the previous position and phase.
        const float dry = gOut * x;
        capture[hlr::clampIndex (writeIndex, lastIndex)] = dry;

        const float k = wetAmount < engage ? 0.999f : kR;
        const float wetNow = k * (wetAmount - engage) + engage;
        // With no wet amount the dry sample passes as it is, bit for bit (the finite wet only adds
        // a signed zero, which counts when the dry sample is a zero itself): the heads are read
        // only when they count.
        const float y = wetNow == 0.0f && dry != 0.0f ? dry : dry * (1.0f - wetNow) + wetNow * wet (lag, grainSamples);

        writeIndex = writeNext;
        latched = latchedNow;
        previousOn = stretchOn;
        target = engage;
        headOffset = offsetNext;
        grainPhase = phaseNext >= grainSamples ? 0 : phaseNext;
        wetAmount = wetNow;
        grain = grainSamples;
        return y;
    }

    // The two heads crossfaded, read with the previous position and phase.
    float wet (float lag, int grainSamples) const noexcept
    {
        const int fB = hlr::floorToInt (headOffset - lag);
        const float B = hlr::ringRead (capture, hlr::modIndex (writeIndex + fB + indexBias, length), length, lastIndex,
                                       headOffset - (lag + float (fB)));

        float fade = float (grainPhase) / float (grainSamples);
        if (melodic)
            fade = (1.0f - std::cos (3.14159265f * fade)) / 2.0f;

        const int fA = hlr::floorToInt (headOffset);
        const float A = hlr::ringRead (capture, hlr::modIndex (writeIndex + fA + indexBias, length), length, lastIndex,
                                       headOffset - float (fA));

        return (1.0f - fade) * A + fade * B;
    }

    // Rate constants
    float fs = 1.0f;
    int length = 10;
    float msScale = 0.001f;
    int melodicFloor = 0;
    int warmUp = 0;
    float wrapJump = 5.0f;
    int indexBias = 20;

    // Block values
    float grainMs = 40.0f, stretchKnob = 1.0f, stretchOn = 0.0f, latchOn = 0.0f;
    bool melodic = false, sync = false;
    float kR = 0.0f;
    bool settled = false;  // both smoothers at rest for the block
    int settledGrain = 2;
    float settledLag = 0.0f;

    // State, as left by the previous sample
    int writeIndex = 0;
    Smoother grainSmoother, stretchSmoother;
    float latched = 0.0f;
    float previousOn = 0.0f;
    float target = 0.0f;     // what Stretch On (or its latch) asked for
    float headOffset = 0.0f; // head A relative to the write index
    int grainPhase = 0;
    float wetAmount = 0.0f;
    int grain = 2;           // grain length of the last sample, for inspection

    float capture[bufferSize];
};
