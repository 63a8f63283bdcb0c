#pragma once

#include "../Controls.h"
#include "../FloatBits.h"
#include "../Smoother.h"
#include "../Tick.h"
#include "../filters/Sections.h"
#include "../filters/Svf.h"
#include "../tables/TapeMachines.h"
#include "tape/Hysteresis.h"
#include "tape/MachineSets.h"
#include "tape/PlaybackFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace hlr::tape
{
// The recorded field per unit of the bias-offset input, and the playback level per unit of
// magnetisation.
inline constexpr float fieldScale = 2100.0f;
inline constexpr float playbackScale = 0.00053714286f;
} // namespace hlr::tape

// Tape record side and playback electronics: hysteresis at twice the rate, bias, drive, the
// variant's equaliser and level, and the fade that hides machine changes.
struct TapeElectronics
{
    void setRate (float newFs) noexcept
    {
        fs = newFs;
        fadeInStep = 50.0f / fs;
        fadeOutStep = 200.0f / fs;
        driveScalePole = std::exp (-100.0f / fs);
        dcW = hlr::filters::DcBlocker::coefficient (10.0f, fs);
        biasFr = hlr::filters::matchedReference (fs);
        biasCosW = std::cos (hlr::filters::twoPi * biasFr / fs);
        preparedIndex = -1;
        biasKey = noKey;
    }

    void clear() noexcept
    {
        latchedId = 0;
        fade = 0.0f;
        latched = {};
        equalised = {};
        driveSmoother.clear();
        biasSmoother.clear();
        driveScaleSmoother.clear();
        steady = false;
        H = 0.0f;
        M = 0.0f;
        std::memset (ringA, 0, sizeof (ringA));
        std::memset (ringB, 0, sizeof (ringB));
        dcBlocker.clear();
        biasLowpass.clear();
        eqChain.clear();
        lastFadeGain = 0.0f;
        lastDriveScale = 0.0f;
    }

    void prepareBlock (const Controls& c) noexcept
    {
        currentIndex = hlr::tape::setIndex (c.tapeMachine, c.tapeVariant);
        if (currentIndex != preparedIndex)
        {
            prepared = hlr::tape::prepareSet (currentIndex, fs);
            preparedIndex = currentIndex;
        }
        drive = c.tapeDrive;
        inverseBias = 1.0f - c.tapeBias;

        // Settled: the set latched and fully faded in, the three smoothers at rest. Then every
        // sample of the block has the same gain, bias terms and field gain, until a reload.
        steady = latchedId == currentIndex + 1 && fade == 1.0f && driveSmoother.resting (drive)
              && biasSmoother.resting (inverseBias) && driveScaleSmoother.resting (latched.driveScale);
        if (steady)
        {
            updateBiasTerms (1.0f - inverseBias);
            steadyFieldGain = (1.0f + 19.0f * (drive * drive)) * latched.driveScale;
            lastFadeGain = 1.0f;
            lastDriveScale = latched.driveScale;
        }
    }

    // Wow and flutter depth target of the latched machine variant, for the transport.
    float depthTarget() const noexcept { return latched.depthTarget; }

    // One sample, recorded and played. tapeRing: the tape input ring, already written at n this
    // sample. The engine runs the same parts over a chunk with other stages' work between them.
    float process (const float* tapeRing, const Tick& t) noexcept
    {
        hlr::tape::Magnetiser m = startRecording();
        recordInputs (tapeRing, t, 0, m);
        m.slope1();
        m.slope2();
        m.slope3();
        m.slope4();
        recordOutputs (t, 0, m);
        stopRecording (m);
        startPlayback();
        float y = playInput (t, 0);
        equalise (0, &y);
        finishPlayback (1, &y);
        return y;
    }

    // Recording, a chunk at a time: startRecording, then per sample recordInputs, the four slopes
    // and recordOutputs, then stopRecording. Playback of a sample may follow once it is recorded.
    hlr::tape::Magnetiser startRecording() noexcept
    {
        reloadAt = -1;
        hlr::tape::Magnetiser m;
        m.H = H;
        m.M = M;
        return m;
    }

    void stopRecording (const hlr::tape::Magnetiser& m) noexcept
    {
        H = m.H;
        M = m.M;
    }

    // Everything of sample i (of the chunk starting at t0) before the slopes: latch and fade,
    // smoothed controls, bias terms and the two fields. Returns the transport's depth target.
    float recordInputs (const float* tapeRing, const Tick& t0, int i, hlr::tape::Magnetiser& m) noexcept
    {
        using namespace hlr::tape;
        const int32_t n = int32_t (uint32_t (t0.n) + uint32_t (i));
        float eH;
        if (steady)
        {
            // The arithmetic below with the fade at 1 and the smoothers giving their controls.
            chunkGain[i] = 1.0f;
            eH = steadyFieldGain;
        }
        else
            eH = moveControls (t0, i);
        chunkBias[i] = biasCoeffs;

        const float uA = halfSampleAt (tapeRing, n, biasOffset);
        const float uB = tapeRing[(uint32_t (n) - 8u) & inputRingMask] + biasOffset;
        m.HA = fieldScale * eH * uA;
        m.HB = fieldScale * eH * uB;
        m.pinning = pinning;
        chunkNorm[i] = eH * (1.0f + 0.026f * eH);
        return latched.depthTarget;
    }

    // Latch, fade and smoothers of sample i of the chunk; returns the field gain e_H.
    float moveControls (const Tick& t0, int i) noexcept
    {
        using namespace hlr::tape;
        const int P = i == 0 ? t0.P : 1;

        // Machine change: fade out with the old set, swap while silent, fade in with the new one.
        const int id = latchedId;
        const float e = fade;
        const bool changed = currentIndex != id - 1;
        if (id == 0 || (changed && e <= 0.0f))
        {
            latched = prepared;
            latchedId = currentIndex + 1;
            reloadAt = i; // prepared is fixed for the chunk: any reload in it latches the same set
        }
        float eNew;
        if (id == 0)
            eNew = 1.0f;
        else if (! changed)
            eNew = std::min (e + fadeInStep, 1.0f);
        else if (e > 0.0f)
            eNew = std::max (e - fadeOutStep, 0.0f);
        else
            eNew = -0.25f;
        fade = eNew;
        const float gain = fadeGain (eNew);
        chunkGain[i] = gain;

        const float driveS = driveSmoother.step (drive, P);
        const float biasS = 1.0f - biasSmoother.step (inverseBias, P);
        const float driveScaleS = driveScaleSmoother.step (latched.driveScale, P, driveScalePole);

        updateBiasTerms (biasS);
        lastFadeGain = gain;
        lastDriveScale = driveScaleS;
        return (1.0f + 19.0f * (driveS * driveS)) * driveScaleS;
    }

    // Bias terms move only while the smoothed bias moves.
    void updateBiasTerms (float biasS) noexcept
    {
        using namespace hlr::tape;
        if (hlr::floatBits (biasS) != biasKey)
        {
            biasKey = hlr::floatBits (biasS);
            const float b = 0.5f - biasS;
            biasOffset = 0.5f * b;
            pinning = pinningBase * biasFactor (biasS);
            biasCoeffs = designClampedOnePole (biasCutoff (biasS), biasFr, biasCosW, fs);
        }
    }

    // After the slopes: the playback values of the half-sample and sample points.
    void recordOutputs (const Tick& t0, int i, const hlr::tape::Magnetiser& m) noexcept
    {
        using namespace hlr::tape;
        const float norm = chunkNorm[i];
        const uint32_t slot = (uint32_t (t0.n) + uint32_t (i)) & decimationRingMask;
        const float yA = limitMagnetisation (m.MA) / norm * playbackScale;
        ringA[slot] = yA;
        ringA[slot + decimationRingSize] = yA;
        ringB[slot] = m.M / norm * playbackScale;
    }

    // Playback, sample by sample once recorded: decimator, DC blocker, bias low-pass and level
    // (playInput), then a step of the equaliser (its eight sections skewed, SvfChain8), which
    // finishes the sample seven before; after the chunk the equaliser's last steps and the fade
    // (finishPlayback). A set latched in the chunk equalises from its sample on, from cleared states.
    void startPlayback() noexcept
    {
        runStart = 0;
        eqChain.begin();
    }

    // Sample i of the chunk, once recorded; in order.
    float playInput (const Tick& t0, int i) noexcept
    {
        using namespace hlr::tape;
        if (i == reloadAt)
        {
            unlatched = equalised.eqLanes;
            equalised = latched;
        }
        const int32_t n = int32_t (uint32_t (t0.n) + uint32_t (i));
        const int32_t cPrev = t0.cPrev > INT32_MAX - i ? INT32_MAX : t0.cPrev + i;
        const float yd = decimateWindow (ringA + ((uint32_t (n) - 23u) & decimationRingMask), ringB[(uint32_t (n) - 12u) & decimationRingMask]);
        const float dc = dcBlocker.process (dcW, yd, cPrev < 96 ? 0.0f : 1.0f);
        return biasLowpass.process (chunkBias[i], dc) * chunkGain[i] * equalised.level;
    }

    // y[i] as playInput gave it: the equaliser's step for it, which turns y[i - 7] into its
    // equalised value. At a reload the run so far ends with the set before it.
    void equalise (int i, float* y) noexcept
    {
        if (i == reloadAt)
        {
            drainEqualiser (unlatched, i, y);
            eqChain.clear();
            eqChain.begin();
            runStart = i;
        }
        const int s = i - runStart;
        const float out = eqChain.step (equalised.eqLanes, y[i], s, hlr::filters::SvfChain8::openRun);
        if (s >= 7)
            y[i - 7] = out;
    }

    // After the chunk's last equalise: the equaliser's last samples, then the fade over the chunk.
    void finishPlayback (int k, float* y) noexcept
    {
        drainEqualiser (equalised.eqLanes, k, y);
        for (int i = 0; i < k; ++i)
            y[i] *= chunkGain[i];
    }

    // Read access for tests and tools.
    float magnetisation() const noexcept { return M; }
    float field() const noexcept { return H; }
    float fadeLevel() const noexcept { return fade; }
    float currentFadeGain() const noexcept { return lastFadeGain; }
    int latchedSet() const noexcept { return latchedId - 1; }
    const hlr::tape::PreparedSet& latchedParameters() const noexcept { return latched; }
    const hlr::filters::MatchedOnePoleCoeffs& biasLowpassCoeffs() const noexcept { return biasCoeffs; }
    float pinningStrength() const noexcept { return pinning; }
    float smoothedDriveScale() const noexcept { return lastDriveScale; }

    static constexpr int maxChunk = 256;

private:
    static constexpr uint32_t noKey = 0xffffffffu;

    // The last seven steps of the run that ends before sample `end` of the chunk.
    void drainEqualiser (const hlr::filters::SvfChain8::Coeffs& c, int end, float* y) noexcept
    {
        const int count = end - runStart;
        if (count <= 0)
            return;
        for (int s = count; s < count + 7; ++s)
        {
            const float out = eqChain.step (c, 0.0f, s, count);
            if (s >= 7)
                y[runStart + s - 7] = out;
        }
    }

    // What playback needs of each sample of the chunk
    float chunkGain[maxChunk];
    float chunkNorm[maxChunk];
    hlr::filters::MatchedOnePoleCoeffs chunkBias[maxChunk];
    int reloadAt = -1; // sample of the chunk that latched a set, if any
    int runStart = 0;  // sample of the chunk where the equaliser's run began

    // Rate constants
    float fs = 48000.0f;
    float fadeInStep = 0.0f, fadeOutStep = 0.0f;
    float driveScalePole = 0.0f;
    float dcW = 0.0f;
    float biasFr = 0.0f, biasCosW = 0.0f;

    // Block values
    int currentIndex = 0;
    int preparedIndex = -1;
    hlr::tape::PreparedSet prepared;
    float drive = 0.0f;
    float inverseBias = 0.0f;
    bool steady = false;     // latched, faded in and smoothers at rest for the block
    bool spareFlags[3] = {}; // no padding
    float steadyFieldGain = 0.0f;

    // Coefficients that follow the smoothed bias, remade only when it moves
    uint32_t biasKey = noKey;
    float biasOffset = 0.0f;
    float pinning = hlr::tape::pinningBase;
    hlr::filters::MatchedOnePoleCoeffs biasCoeffs;

    // State
    int latchedId = 0; // latched set + 1; 0 until the first sample
    float fade = 0.0f;
    float lastFadeGain = 0.0f;
    float lastDriveScale = 0.0f;
    hlr::tape::PreparedSet latched;   // as the hysteresis pass has it
    hlr::tape::PreparedSet equalised; // as the filter pass has it: the same set, up to a chunk later
    Smoother driveSmoother, biasSmoother, driveScaleSmoother;
    float H = 0.0f, M = 0.0f;
    float ringA[2 * hlr::tape::decimationRingSize] = {};
    float ringB[hlr::tape::decimationRingSize] = {};
    hlr::filters::DcBlocker dcBlocker;
    hlr::filters::MatchedOnePole biasLowpass;
    hlr::filters::SvfChain8 eqChain;
    hlr::filters::SvfChain8::Coeffs unlatched; // the equaliser before a reload in the chunk
};
