#pragma once

#include "../Controls.h"
#include "../FastMath.h"
#include "../Rate.h"
#include "../Smoother.h"
#include "../Tick.h"
#include "../filters/Sections.h"
#include "../tables/Tables.h"
#include "RingIndex.h"
#include "tape/PlaybackFilters.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace hlr::tape
{
inline constexpr int delayRingSize = 16384;

// Longest wow-and-flutter delay: the ring holds it up to 192 kHz.
inline int longestDelay (float fs) noexcept { return int (0.08533333f * fs) - 2; }

// The tape's delay with wow and flutter at rest: 1/32 s.
inline constexpr float baseDelaySeconds = 0.03125f;

// Dry-path delay: the electronics' 20 samples plus the base delay in whole samples.
constexpr int dryDelay (float fs) noexcept { return int (fs * baseDelaySeconds + 0.5f) + electronicsDelay; }

// Delay in samples for the smoothed controls and the modulators of this sample.
inline float wowDelay (float fs, float wowS, float depthS, float flutterSine, float wowSine, float noiseBand,
                       float maxDelay) noexcept
{
    const float d = fs * (baseDelaySeconds + 0.01f * wowS * depthS * (0.08f * flutterSine + wowSine + noiseBand));
    return hlr::clampTo (d, 2.0f, maxDelay);
}

// Plain comparisons keep the transport's record step small enough to inline into the chunk loop.
inline float sineAt (float phase) noexcept
{
    const int i = int (phase * 65536.0f);
    return hlr::tables::sineTable[i < 0 ? 0 : (i > 65535 ? 65535 : i)];
}

// The tape's saturation: tanh rounded from double (hlr::tanhRounded).
inline float saturate (float x) noexcept { return hlr::tanhRounded (x); }

// Tape wear: 22000 Hz for new tape down to 5000 Hz fully worn.
inline float wearCutoff (float wearS) noexcept { return 22000.0f - 17000.0f * wearS; }
} // namespace hlr::tape

// Tape transport: wear, wow and flutter, hiss, saturation and Tape Mix against the delayed dry path.
struct TapeTransport
{
    void setRate (float newFs) noexcept
    {
        fs = newFs;
        maxDelay = float (hlr::tape::longestDelay (fs));
        dry = uint32_t (hlr::tape::dryDelay (fs));
        flutterStep = 2.37f / fs;
        wowStep = 0.6f / fs;
        depthPole = std::exp (-6.6666665f / fs);
        noiseLow = hlr::filters::prewarp (5.0f, fs);
        noiseHigh = hlr::filters::prewarp (25.0f, fs);
        wearFr = hlr::filters::matchedReference (fs);
        wearCosW = std::cos (hlr::filters::twoPi * wearFr / fs);
        wearKey = noKey;
    }

    void clear() noexcept
    {
        std::memset (ring, 0, sizeof (ring));
        wearLowpass.clear();
        r = 0;
        y1 = y2 = y3 = 0.0f;
        noise5.clear();
        noise25.clear();
        flutterPhase = wowPhase = 0.0f;
        depthSmoother1.clear();
        depthSmoother2.clear();
        wearSmoother.clear();
        wowSmoother.clear();
        mixSmoother.clear();
        steady = depthSteady = false;
        delay = 0.0f;
    }

    // depthTarget: the machine's depth target at the start of the block, if known.
    void prepareBlock (const Controls& c, float depthTarget = std::numeric_limits<float>::quiet_NaN()) noexcept
    {
        wear = c.tapeWear;
        wow = c.wowFlutter;
        mix = c.tapeMix;
        // Smoothers at rest give their controls for the whole block (the depth until the machine
        // changes): the products of block constants are made once.
        steady = wearSmoother.resting (wear) && wowSmoother.resting (wow) && mixSmoother.resting (mix);
        depthSteady = depthSmoother1.resting (depthTarget) && depthSmoother2.resting (depthTarget);
        steadyDepth = depthTarget;
        if (steady)
        {
            updateWearCoeffs (wear);
            steadyHiss = 0.015f * wear;
            steadyDry = 1.0f - mix;
        }
    }

    void updateWearCoeffs (float wearS) noexcept
    {
        if (hlr::floatBits (wearS) != wearKey)
        {
            wearKey = hlr::floatBits (wearS);
            wearCoeffs = hlr::tape::designClampedOnePole (hlr::tape::wearCutoff (wearS), wearFr, wearCosW, fs);
        }
    }

    float process (float x, const float* tapeRing, float depthTarget, const Tick& t) noexcept
    {
        return play (record (x, depthTarget, t), tapeRing, t);
    }

    // A sample in two halves, so a caller can run each over many samples in a loop of its own:
    // the tape (wear, wow and flutter, hiss), then the saturation and the mix. The saturation's
    // long path then overlaps from sample to sample instead of holding up the tape's.
    float record (float x, float depthTarget, const Tick& t) noexcept
    {
        using namespace hlr::tape;
        const uint32_t n = uint32_t (t.n);

        // One white sample feeds both the hiss and the modulation noise.
        r = r * 1103515245u + 12345u;
        const float w = float (int32_t (r)) * 4.656612873077393e-10f;

        const float yp = w + 2.494956f * y1 - 2.0172658f * y2 + 0.5221894f * y3;
        const float pink = 0.049922034f * yp - 0.095993534f * y1 + 0.0506127f * y2 - 0.004408786f * y3;
        y3 = y2;
        y2 = y1;
        y1 = yp;

        float hiss;
        if (steady)
            hiss = steadyHiss * pink;
        else
        {
            const float wearS = wearSmoother.step (wear, t.P);
            hiss = 0.015f * wearS * pink;
            updateWearCoeffs (wearS);
        }
        ring[n & (delayRingSize - 1)] = wearLowpass.process (wearCoeffs, x);

        float depthS = steadyDepth;
        if (! depthSteady || ! hlr::sameBits (depthTarget, steadyDepth))
        {
            depthSteady = false;
            depthS = depthSmoother2.step (depthSmoother1.step (depthTarget, t.P, depthPole), t.P, depthPole);
        }

        // Both phases stay in [0, 1) and step by far less than 1, so subtracting the floor is
        // subtracting 1 once they pass it.
        if (t.P != 0)
        {
            flutterPhase += flutterStep;
            flutterPhase -= flutterPhase >= 1.0f ? 1.0f : 0.0f;
            wowPhase += wowStep;
            wowPhase -= wowPhase >= 1.0f ? 1.0f : 0.0f;
        }

        const float band = 0.0875f * (noise25.lowpass (noiseHigh, w) - noise5.lowpass (noiseLow, w));

        const float wowS = steady ? wow : wowSmoother.step (wow, t.P);
        const float d = wowDelay (fs, wowS, depthS, sineAt (flutterPhase), sineAt (wowPhase), band, maxDelay);
        delay = d;

        // d >= 2, so the truncation is the floor.
        const int whole = int (d);
        const uint32_t i = uint32_t (whole);
        const float f = d - float (whole);
        const float v = (1.0f - f) * ring[(n - i) & (delayRingSize - 1)] + f * ring[(n - i - 1u) & (delayRingSize - 1)];

        return v + hiss;
    }

    // u: what record gave for the same sample.
    float play (float u, const float* tapeRing, const Tick& t) noexcept
    {
        const uint32_t n = uint32_t (t.n);
        const float s = hlr::tape::saturate (u);
        if (steady)
            return mix * s + steadyDry * tapeRing[(n - dry) & hlr::tape::inputRingMask];
        const float mixS = mixSmoother.step (mix, t.P);
        return mixS * s + (1.0f - mixS) * tapeRing[(n - dry) & hlr::tape::inputRingMask];
    }

    // Read access for tests and tools.
    float currentDelay() const noexcept { return delay; }
    float longestDelay() const noexcept { return maxDelay; }
    int dryDelaySamples() const noexcept { return int (dry); }
    const hlr::filters::MatchedOnePoleCoeffs& wearLowpassCoeffs() const noexcept { return wearCoeffs; }

private:
    static constexpr uint32_t noKey = 0xffffffffu;

    // Rate constants
    float fs = 48000.0f;
    float maxDelay = 2.0f;
    uint32_t dry = 20;
    float flutterStep = 0.0f, wowStep = 0.0f;
    float depthPole = 0.0f;
    float noiseLow = 1.0f, noiseHigh = 1.0f;
    float wearFr = 0.0f, wearCosW = 0.0f;

    // Block values
    float wear = 0.0f, wow = 0.0f, mix = 0.0f;
    bool steady = false;      // wear, wow and mix smoothers at rest
    bool depthSteady = false; // both depth smoothers at rest on steadyDepth
    bool spareFlags[2] = {};  // no padding
    float steadyDepth = 0.0f, steadyHiss = 0.0f, steadyDry = 1.0f;

    // Wear coefficients, remade only while the smoothed wear moves
    uint32_t wearKey = noKey;
    hlr::filters::MatchedOnePoleCoeffs wearCoeffs;

    // State
    float ring[hlr::tape::delayRingSize] = {};
    hlr::filters::MatchedOnePole wearLowpass;
    uint32_t r = 0;
    float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f;
    hlr::filters::OnePole noise5, noise25;
    float flutterPhase = 0.0f, wowPhase = 0.0f;
    Smoother depthSmoother1, depthSmoother2;
    Smoother wearSmoother, wowSmoother, mixSmoother;
    float delay = 0.0f;
};
