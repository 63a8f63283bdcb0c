#pragma once

#include "../Controls.h"
#include "../FloatBits.h"
#include "../Lanes.h"
#include "../Smoother.h"
#include "../Tick.h"
#include "../filters/Sections.h"
#include "../filters/Svf.h"
#include "../tables/Langevin.h"
#include "../tables/TapeMachines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace hlr::tape
{
using hlr::floatBits;

//==============================================================================
// Jiles-Atherton tape model: Ms = 350000, a = 22000, alpha = 0.0016, c = 0.17, k = 22410 * bias factor.
inline constexpr float pinningBase = 22410.0f;      // k before the bias factor
inline constexpr float magnetisationLimit = 700000.0f;
inline constexpr float fieldScale = 2100.0f;
inline constexpr float playbackScale = 0.00053714286f;

// The Langevin function L = coth Q - 1/Q and its slope L' = 1 - coth^2 Q + 1/Q^2, Q = he / 22000.
// Just above the series threshold both are small differences of large terms, so the float stage
// takes them from piecewise polynomials fitted in extended precision (tables/Langevin.h), correctly
// rounded but for the rarest cases: no exponential, no division, no branch on the common path. The
// magnetisation carries from slope to slope, so this is a latency chain.
template <typename T>
struct Langevin
{
    T L, Lp;
};

namespace langevin
{
// |he| < 22 exactly when he / 22000 rounds below 0.001 in float: the series threshold.
inline constexpr float seriesField = 22.0f;
inline constexpr uint32_t seriesBits = 0x41b00000u; // 22.0f
} // namespace langevin

inline Langevin<float> langevinOf (float he) noexcept
{
    using namespace hlr::tables;
    const uint32_t bits = floatBits (he);
    if ((bits & 0x7fffffffu) >= langevinEndBits) [[unlikely]]
    {
        // coth Q is 1 within 1e-20 here: L = 1 - 1/Q, L' = 1/Q^2. NaN stays NaN.
        const double r = 22000.0 / std::fabs (double (he));
        const float L = float (1.0 - r);
        return { he < 0.0f ? -L : L, float (r * r) };
    }
    // The piece's byte offset straight from the bits (shift and mask, no subtraction: the first
    // piece's offset is folded into the base address). Below the first piece, the first piece:
    // the series takes over there anyway.
    static_assert (sizeof (LangevinPiece) == 128, "a piece is 2^7 bytes");
    constexpr uintptr_t first = uintptr_t (langevinFirstPiece) * 128u;
    const uintptr_t raw = (bits >> (langevinPieceShift - 7)) & ((0x7fffffffu >> langevinPieceShift) << 7);
    const uintptr_t offset = raw < first ? first : raw;
    const LangevinPiece& piece = *reinterpret_cast<const LangevinPiece*> (reinterpret_cast<uintptr_t> (langevinTable) - first + offset);
    // |he| less the centre of its piece: exact, both lie in the same octave at most half a piece
    // apart. The bit operations stay in the vector registers, off the integer side's round trips.
    const float a = hlr::andBits (he, 0x7fffffffu);
    const double t = double (a - hlr::orBits (hlr::andBits (a, langevinPieceMask), langevinCentreBit));
    // Both polynomials at once, lane by lane the same double arithmetic as one at a time.
    using Pair = double __attribute__ ((vector_size (16)));
    const Pair T = { t, t }, T2 = T * T, T4 = T2 * T2;
    const auto c = [&piece] (int i) noexcept {
        Pair v;
        std::memcpy (&v, piece.c[i], sizeof v);
        return v;
    };
    const Pair P = ((c (0) + c (1) * T) + (c (2) + c (3) * T) * T2) + ((c (4) + c (5) * T) + (c (6) + c (7) * T) * T2) * T4;
    // L is odd in he, L' even.
    const float L = hlr::xorBits (float (P[0]), hlr::andBits (he, 0x80000000u)), Lp = float (P[1]);

    // Below the threshold the forms as given. A branch: the field spends few samples there, and
    // making both forms every time (four divisions a slope) cost more than the predictor's misses,
    // even for a signal that hovers about the threshold.
    if (a < langevin::seriesField) [[unlikely]]
    {
        const float Q = he / 22000.0f;
        return { Q / 3.0f - Q * Q * Q / 45.0f, 1.0f / 3.0f - Q * Q / 15.0f };
    }
    return { L, Lp };
}

// The reference: the forms as written, all in double.
inline Langevin<double> langevinOf (double he) noexcept
{
    const double Q = he / 22000.0;
    if (std::fabs (Q) < 0.001)
        return { Q / 3.0 - Q * Q * Q / 45.0, 1.0 / 3.0 - Q * Q / 15.0 };
    const double th = std::tanh (Q);
    return { 1.0 / th - 22000.0 / he, 1.0 - 1.0 / (th * th) + 484000000.0 / (he * he) };
}

// dM/dH at (Hx, Mx) for a field moving in direction delta (+1 or -1). pinning = 22410 * bias factor.
// Near Q = 0 coth Q - 1/Q cancels to nothing, so the series takes over below |Q| = 0.001.
// The stage runs it in float with L and L' from double; tests also run it all in double.
template <typename T>
inline T hysteresisSlope (T Hx, T Mx, T delta, T pinning) noexcept
{
    const T he = Hx + T (0.0016) * Mx;
    const Langevin<T> l = langevinOf (he);
    const T L = l.L, Lp = l.Lp;
    const T D = T (350000) * L - Mx;
    T den = delta * pinning - T (0.0016) * D;
    if (std::fabs (den) < T (0.001)) [[unlikely]]
        den = den >= T (0) ? T (0.001) : T (-0.001);
    // The sign of delta D flips with every turn of the field: a mask, not a branch.
    const T t1 = hlr::keepIfNotNegative (delta * D, D / den);
    const T t2 = Lp / (T (1) - T (0.0043272725) * Lp);
    return T (0.83) * t1 + T (2.7045455) * t2;
}

// The constants above, rounded once from their decimal forms.
static_assert (float (0.0016) == 0.0016f && float (0.001) == 0.001f && float (0.0043272725) == 0.0043272725f
                   && float (0.83) == 0.83f && float (2.7045455) == 2.7045455f,
               "double-to-float rounding of the slope constants");

// One Heun step of the magnetisation from (H0, M0) to the field H1. Not limited here.
template <typename T>
inline T heunStep (T H0, T M0, T H1, T pinning) noexcept
{
    const T dH = H1 - H0;
    const T delta = hlr::pickIfNotNegative (dH, T (1), T (-1));
    const T f0 = hysteresisSlope (H0, M0, delta, pinning);
    const T mPredict = M0 + f0 * dH;
    const T f1 = hysteresisSlope (H1, mPredict, delta, pinning);
    return M0 + T (0.5) * dH * (f0 + f1);
}

// The two Heun steps of one sample as four slopes in turn (the arithmetic of heunStep), so a caller
// can put independent work between them: each slope waits on the one before, and the next sample's
// first slope on this sample's last. H and M carry from sample to sample; HA, HB and pinning are the
// sample's inputs.
struct Magnetiser
{
    float H = 0.0f, M = 0.0f;
    float HA = 0.0f, HB = 0.0f, pinning = pinningBase;
    float dH = 0.0f, delta = 1.0f, f0 = 0.0f;
    float MA = 0.0f; // after the first step, not limited

    void slope1() noexcept
    {
        dH = HA - H;
        delta = hlr::pickIfNotNegative (dH, 1.0f, -1.0f);
        f0 = hysteresisSlope (H, M, delta, pinning);
    }

    void slope2() noexcept
    {
        const float f1 = hysteresisSlope (HA, M + f0 * dH, delta, pinning);
        MA = M + 0.5f * dH * (f0 + f1);
    }

    void slope3() noexcept
    {
        dH = HB - HA;
        delta = hlr::pickIfNotNegative (dH, 1.0f, -1.0f);
        f0 = hysteresisSlope (HA, MA, delta, pinning);
    }

    // The new state: H = HB, M = MB limited to twice saturation.
    void slope4() noexcept;
};

// Plain comparisons: std::fmin/fmax are library calls here, and these run every sample.
inline float clampTo (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

inline float limitMagnetisation (float M) noexcept { return clampTo (M, -magnetisationLimit, magnetisationLimit); }

inline void Magnetiser::slope4() noexcept
{
    const float f1 = hysteresisSlope (HB, MA + f0 * dH, delta, pinning);
    H = HB;
    M = limitMagnetisation (MA + 0.5f * dH * (f0 + f1));
}

// Half-sample point midway between Z[n-9] and Z[n-8] of the 8192-entry ring, plus the bias offset.
inline float halfSamplePoint (const float* Z, int32_t n, float offset) noexcept
{
    const auto z = [Z, n] (int j) { return Z[(uint32_t (n) - uint32_t (j)) & 8191u]; };
    return 0.62884915f * (z (8) + z (9)) - 0.18999003f * (z (7) + z (10)) + 0.09317811f * (z (6) + z (11))
         - 0.048502173f * (z (5) + z (12)) + 0.023978123f * (z (4) + z (13)) - 0.010417469f * (z (3) + z (14))
         + 0.0035354383f * (z (2) + z (15)) - 0.00063117826f * (z (1) + z (16)) + offset;
}

// The same from 16 contiguous entries, w[j] = Z[n - 16 + j]: the eight pair sums and their
// products four at a time (a difference is the sum with the negated product, bit for bit), then
// the running sum in the order written.
inline float halfSampleWindow (const float* w, float offset) noexcept
{
    using hlr::Lanes4;
    static constexpr Lanes4 c1 = { 0.62884915f, -0.18999003f, 0.09317811f, -0.048502173f };
    static constexpr Lanes4 c2 = { 0.023978123f, -0.010417469f, 0.0035354383f, -0.00063117826f };
    // Pairs m = 1..8: z(9 - m) + z(8 + m), z(j) = w[16 - j].
    const Lanes4 q1 = c1 * (hlr::loadLanes (w + 8) + hlr::reversed (hlr::loadLanes (w + 4)));
    const Lanes4 q2 = c2 * (hlr::loadLanes (w + 12) + hlr::reversed (hlr::loadLanes (w)));
    return hlr::addInOrder (hlr::sumInOrder (q1), q2) + offset;
}

// Entries of the A and B rings: the 24 the decimator reads, and room for the engine's recording,
// a sample ahead of the playback. The A ring is written twice, decimationRingSize apart, so the
// decimator's 24 are contiguous.
inline constexpr uint32_t decimationRingSize = 64;
inline constexpr uint32_t decimationRingMask = decimationRingSize - 1;

// Half-band decimation of the A (half-sample) and B (sample) rings of mask + 1 entries; the result
// describes the ring input of 20 samples earlier.
inline float decimate (const float* A, const float* B, int32_t n, uint32_t mask = 31u) noexcept
{
    const auto a = [A, n, mask] (int j) { return A[(uint32_t (n) - uint32_t (j)) & mask]; };
    return 0.500061f * B[(uint32_t (n) - 12u) & mask] + 0.31675598f * (a (11) + a (12)) - 0.10141811f * (a (10) + a (13))
         + 0.056098744f * (a (9) + a (14)) - 0.035397824f * (a (8) + a (15)) + 0.023242868f * (a (7) + a (16))
         - 0.015281039f * (a (6) + a (17)) + 0.009830511f * (a (5) + a (18)) - 0.006073744f * (a (4) + a (19))
         + 0.0035321352f * (a (3) + a (20)) - 0.0018798225f * (a (2) + a (21)) + 0.0008710414f * (a (1) + a (22))
         - 0.0003112184f * (a (0) + a (23));
}

// The same from 24 contiguous A entries, w[j] = A[n - 23 + j], and b = B[n - 12]; pairs and
// products four at a time as in halfSampleWindow.
inline float decimateWindow (const float* w, float b) noexcept
{
    using hlr::Lanes4;
    static constexpr Lanes4 c1 = { 0.31675598f, -0.10141811f, 0.056098744f, -0.035397824f };
    static constexpr Lanes4 c2 = { 0.023242868f, -0.015281039f, 0.009830511f, -0.006073744f };
    static constexpr Lanes4 c3 = { 0.0035321352f, -0.0018798225f, 0.0008710414f, -0.0003112184f };
    // Pairs m = 1..12: a(12 - m) + a(11 + m), a(j) = w[23 - j].
    const Lanes4 q1 = c1 * (hlr::loadLanes (w + 12) + hlr::reversed (hlr::loadLanes (w + 8)));
    const Lanes4 q2 = c2 * (hlr::loadLanes (w + 16) + hlr::reversed (hlr::loadLanes (w + 4)));
    const Lanes4 q3 = c3 * (hlr::loadLanes (w + 20) + hlr::reversed (hlr::loadLanes (w)));
    return hlr::addInOrder (hlr::addInOrder (hlr::addInOrder (0.500061f * b, q1), q2), q3);
}

inline float fadeGain (float e) noexcept
{
    const float c = clampTo (e, 0.0f, 1.0f);
    return c * c * (3.0f - 2.0f * c);
}

// 2.5^(2 (bias - 0.5)): 0.4 at bias 0, 1 at 0.5, 2.5 at 1.
inline float biasFactor (float biasS) noexcept { return std::pow (2.5f, 2.0f * (biasS - 0.5f)); }

// Under-bias darkens the tape: 22000 Hz from bias 0.5 up, down to 7000 Hz at bias 0.
inline float biasCutoff (float biasS) noexcept { return 22000.0f - 30000.0f * std::fmax (0.0f, 0.5f - biasS); }

// Magnitude-matched one-pole with its zero held in [0, 0.95]; cosW is cos(2 pi fr / fs), a rate constant.
inline hlr::filters::MatchedOnePoleCoeffs designClampedOnePole (float f, float fr, float cosW, float fs) noexcept
{
    const float p = std::exp (-hlr::filters::twoPi * f / fs);
    const float ratio = fr / f;
    const float K = std::sqrt (1.0f - 2.0f * p * cosW + p * p) / (std::sqrt (1.0f + ratio * ratio) * (1.0f - p));
    return { p, hlr::filters::clampedMatchedZero (K, cosW) };
}

// What a parameter set becomes at a given rate.
struct PreparedSet
{
    float level = 0.0f;      // 10^(level / 20)
    float driveScale = 0.0f; // G^0.29
    float depthTarget = 0.0f; // min(sqrt G, 2), for the transport
    float spare = 0.0f;       // no padding: whole engines compare and copy bytewise
    hlr::filters::SvfCoeffs eq[numEqSections];
    hlr::filters::SvfChain8::Coeffs eqLanes; // the same, a section to a lane
};
static_assert (numEqSections == 8, "one lane per section");
static_assert (sizeof (PreparedSet) == 4 * sizeof (float) + sizeof (PreparedSet::eq) + sizeof (PreparedSet::eqLanes), "no padding");

inline PreparedSet prepareSet (int index, float fs) noexcept
{
    const ParameterSet& s = parameterSets[index];
    PreparedSet p;
    p.level = std::pow (10.0f, s.levelDb / 20.0f);
    p.driveScale = std::pow (s.speedFactor, 0.29f);
    p.depthTarget = std::fmin (std::sqrt (s.speedFactor), 2.0f);
    for (int i = 0; i < numEqSections; ++i)
        p.eq[i] = hlr::filters::designSvf (s.eq[i].type, s.eq[i].f, s.eq[i].qOrK, s.eq[i].gainDb, fs);
    p.eqLanes = hlr::filters::SvfChain8::lanes (p.eq);
    return p;
}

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

        // The 16 entries before n, contiguous unless they wrap round the ring.
        const uint32_t from = (uint32_t (n) - 16u) & 8191u;
        const float uA = from <= 8192u - 16u ? halfSampleWindow (tapeRing + from, biasOffset)
                                            : halfSamplePoint (tapeRing, n, biasOffset);
        const float uB = tapeRing[(uint32_t (n) - 8u) & 8191u] + biasOffset;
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
        if (floatBits (biasS) != biasKey)
        {
            biasKey = floatBits (biasS);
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
