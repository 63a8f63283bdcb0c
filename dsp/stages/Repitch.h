#pragma once

#include "../Controls.h"
#include "../Rate.h"
#include "../Smoother.h"
#include "../Tick.h"
#include "RingIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Delay-line pitch shifter: two taps move through a 2 s buffer at the pitch ratio and a linear
// crossfade over each 24 ms window hands over from one to the other.
struct Repitch
{
    static constexpr int bufferSize = 384000; // 2 s at the highest working rate
    static constexpr int lastIndex = bufferSize - 1;

    static float pitchRatio (float semitones) noexcept { return std::exp2 (semitones * 0.083333336f); }

    struct TapDelays
    {
        float d1, d2;
    };

    // The parts of the tap delays that depend on the ratio alone: d = base + slope * p.
    struct DelayTerms
    {
        float base1, base2, slope;

        TapDelays at (float p) const noexcept { return { base1 + slope * p, base2 + slope * p }; }
    };

    static DelayTerms delayTerms (float r, float windowLength) noexcept
    {
        const float spread = std::fabs (r - 1.0f);
        return { (r - 1.0f + spread) * windowLength, spread * windowLength, 1.0f - r };
    }

    // Delays of the two taps (beyond the fixed two samples) at window phase p.
    static TapDelays tapDelays (float r, float windowLength, float p) noexcept
    {
        return delayTerms (r, windowLength).at (p);
    }

    void setRate (float fs) noexcept
    {
        length = int (fs + fs);
        window = std::max (int (0.024f * fs), 2);
        windowFloat = float (window);
        windowInverse = 1.0f / windowFloat;
        indexBias = 2 * length;
        pole = hlr::eightMsPole (fs);
        poleGain = 1.0f - pole;
        std::fill (buffer, buffer + bufferSize, 0.0f);
    }

    void clear() noexcept
    {
        writeIndex = 0;
        windowPhase = 0;
        smoother.clear();
        wetAmount = 0.0f;
        cachedSt = 0.0f;
        cachedRatio = 1.0f;
        settled = wetSettled = false;
    }

    void prepareBlock (const Controls& c) noexcept
    {
        semitones = c.repitch;
        // A smoother at rest gives the control itself: ratio and delay terms stay put for the
        // block, and so does the wet amount once it sits on its fixed point.
        settled = smoother.resting (semitones);
        if (settled)
        {
            settledTerms = delayTerms (ratioFor (semitones), windowFloat);
            const float wet = (std::fabs (semitones) >= 0.01f ? 1.0f : 0.0f) * poleGain + pole * wetAmount;
            wetSettled = std::memcmp (&wet, &wetAmount, sizeof wet) == 0;
        }
        else
            wetSettled = false;
    }

    // The pitch ratio, its power redone only when the smoothed value moves.
    float ratioFor (float st) noexcept
    {
        if (st != cachedSt)
        {
            cachedSt = st;
            cachedRatio = pitchRatio (st);
        }
        return cachedRatio;
    }

    // Y: the stretch output. Returns the value the frame writes into the tape input ring.
    float process (float Y, const Tick& t) noexcept
    {
        // Control part
        const int wNext = hlr::modIndex (writeIndex + 1, length);
        const int pNext = windowPhase + 1 >= window ? 0 : windowPhase + 1;
        float st = semitones;
        DelayTerms terms = settledTerms;
        if (! settled)
        {
            st = smoother.step (semitones, t.P);
            terms = delayTerms (ratioFor (st), windowFloat);
        }

        // Audio part
        buffer[hlr::clampIndex (writeIndex, lastIndex)] = Y;
        if (! wetSettled)
            wetAmount = (std::fabs (st) >= 0.01f ? 1.0f : 0.0f) * poleGain + pole * wetAmount;
        // Without wet the input passes bit for bit (see the stretch): the taps only when they count.
        const float out = wetAmount == 0.0f && Y != 0.0f ? Y : (1.0f - wetAmount) * Y + wetAmount * shifted (terms);

        writeIndex = wNext;
        windowPhase = pNext;
        return out;
    }

    // The two taps crossfaded over the window, at the previous write index and phase.
    float shifted (const DelayTerms& terms) const noexcept
    {
        const float p = float (windowPhase);
        const TapDelays d = terms.at (p);
        const float q1 = float (writeIndex) - 2.0f - d.d1;
        const float q2 = float (writeIndex) - 2.0f - d.d2;
        const int f1 = hlr::floorToInt (q1);
        const int f2 = hlr::floorToInt (q2);
        const float T1 = tap (f1, q1 - float (f1));
        const float T2 = tap (f2, q2 - float (f2));
        const float x = p * windowInverse;
        return (1.0f - x) * T2 + x * T1;
    }

    float tap (int floorPosition, float fraction) const noexcept
    {
        return hlr::ringRead (buffer, hlr::modIndex (floorPosition + indexBias, length), length, lastIndex, fraction);
    }

    // Rate constants
    int length = 2;
    int window = 2; // samples per crossfade window
    float windowFloat = 2.0f;
    float windowInverse = 0.5f;
    int indexBias = 4;
    float pole = 0.0f, poleGain = 1.0f;

    // Block values
    float semitones = 0.0f;
    bool settled = false;    // the smoother rests for the block
    bool wetSettled = false; // and the wet amount with it
    DelayTerms settledTerms { 0.0f, 0.0f, 0.0f };

    // State, as left by the previous sample
    int writeIndex = 0;
    int windowPhase = 0;
    Smoother smoother;
    float wetAmount = 0.0f;
    float cachedSt = 0.0f, cachedRatio = 1.0f;

    float buffer[bufferSize];
};
