#pragma once

#include "../../FastMath.h"
#include "../../FloatBits.h"
#include "../../tables/Langevin.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The tape's magnetisation: the Jiles-Atherton model, its slope and the two Heun steps a sample
// takes through it.
namespace hlr::tape
{
// The tape's Jiles-Atherton parameters.
namespace ja
{
inline constexpr double saturation = 350000.0; // Ms
inline constexpr double shape = 22000.0;       // a: the field scale of the Langevin function
inline constexpr double coupling = 0.0016;     // alpha: how much the magnetisation adds to the field
inline constexpr double reversible = 0.17;     // c: the reversible share of the magnetisation
inline constexpr double pinning = 22410.0;     // k, before the bias factor

// What the slope uses: 1 - c, c Ms / a and alpha c Ms / a.
inline constexpr double irreversibleShare = 1.0 - reversible;
inline constexpr double reversibleGain = reversible * saturation / shape;
inline constexpr double reversibleFeedback = coupling * reversibleGain;
} // namespace ja

inline constexpr float pinningBase = float (ja::pinning);
inline constexpr float magnetisationLimit = float (2.0 * ja::saturation);

// The Langevin function L = coth Q - 1/Q and its slope L' = 1 - coth^2 Q + 1/Q^2, Q = he / a.
template <typename T>
struct Langevin
{
    T L, Lp;
};

// |he| < 22 exactly when he / a rounds below 0.001 in float: below it the series.
inline constexpr float seriesField = 22.0f;
static_assert (seriesField == float (0.001 * ja::shape), "the series threshold is |Q| = 0.001");

// Just above the series threshold both L and L' are small differences of large terms, so the
// stage takes them from piecewise polynomials fitted in extended precision (tables/Langevin.h),
// correctly rounded but for the rarest cases: no exponential, no division, no branch on the common
// path. The magnetisation carries from slope to slope, so this is a latency chain.
inline Langevin<float> langevinOf (float he) noexcept
{
    using namespace hlr::tables;
    const uint32_t bits = floatBits (he);
    if ((bits & 0x7fffffffu) >= langevinEndBits) [[unlikely]]
    {
        // coth Q is 1 within 1e-20 here: L = 1 - 1/Q, L' = 1/Q^2. NaN stays NaN.
        const double r = ja::shape / std::fabs (double (he));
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

    // Below the threshold the series as given. A branch: the field spends few samples there, and
    // making both forms every time (four divisions a slope) cost more than the predictor's misses,
    // even for a signal that hovers about the threshold.
    if (a < seriesField) [[unlikely]]
    {
        const float Q = he / float (ja::shape);
        return { Q / 3.0f - Q * Q * Q / 45.0f, 1.0f / 3.0f - Q * Q / 15.0f };
    }
    return { L, Lp };
}

// dM/dH at (Hx, Mx) for a field moving in direction delta (+1 or -1); pinning is k times the bias
// factor. The stage runs it in float with langevinOf above; tests run the same formula in double.
template <typename T, typename LangevinOf>
inline T hysteresisSlope (T Hx, T Mx, T delta, T pinning, LangevinOf&& langevin) noexcept
{
    const T he = Hx + T (ja::coupling) * Mx;
    const Langevin<T> l = langevin (he);
    const T towardAnhysteretic = T (ja::saturation) * l.L - Mx;
    T den = delta * pinning - T (ja::coupling) * towardAnhysteretic;
    if (std::fabs (den) < T (0.001)) [[unlikely]]
        den = den >= T (0) ? T (0.001) : T (-0.001);
    // The irreversible part only moves toward the anhysteretic curve, and the sign of that flips
    // with every turn of the field: a mask, not a branch.
    const T irreversible = hlr::keepIfNotNegative (delta * towardAnhysteretic, towardAnhysteretic / den);
    const T reversible = l.Lp / (T (1) - T (ja::reversibleFeedback) * l.Lp);
    return T (ja::irreversibleShare) * irreversible + T (ja::reversibleGain) * reversible;
}

inline float hysteresisSlope (float Hx, float Mx, float delta, float pinning) noexcept
{
    return hysteresisSlope (Hx, Mx, delta, pinning, [] (float he) noexcept { return langevinOf (he); });
}

// The slope works with these float roundings of the named parameters.
static_assert (float (ja::coupling) == 0.0016f && float (ja::irreversibleShare) == 0.83f
                   && float (ja::reversibleGain) == 2.7045455f && float (ja::reversibleFeedback) == 0.0043272725f
                   && float (ja::saturation) == 350000.0f && float (ja::shape) == 22000.0f,
               "the slope constants in float");

inline float limitMagnetisation (float M) noexcept { return hlr::clampTo (M, -magnetisationLimit, magnetisationLimit); }

// The two Heun steps of one sample, from (H, M) over the half-sample field HA to HB, as four
// slopes in turn, so a caller can put independent work between them: each slope waits on the one
// before, and the next sample's first slope on this sample's last. H and M carry from sample to
// sample; HA, HB and pinning are the sample's inputs.
struct Magnetiser
{
    float H = 0.0f, M = 0.0f;
    float HA = 0.0f, HB = 0.0f, pinning = pinningBase;
    float dH = 0.0f, delta = 1.0f, f0 = 0.0f;
    float MA = 0.0f; // after the first step, not limited

    void slope1() noexcept { stepStart (H, HA, M); }
    void slope2() noexcept { MA = stepEnd (HA, M); }
    void slope3() noexcept { stepStart (HA, HB, MA); }

    // The new state: H = HB, M = MB limited to twice saturation.
    void slope4() noexcept
    {
        M = limitMagnetisation (stepEnd (HB, MA));
        H = HB;
    }

private:
    // A Heun step from (from, M0) to the field `to`: the slope where it starts, then the one at the
    // predicted end and the step itself.
    void stepStart (float from, float to, float M0) noexcept
    {
        dH = to - from;
        delta = hlr::pickIfNotNegative (dH, 1.0f, -1.0f);
        f0 = hysteresisSlope (from, M0, delta, pinning);
    }

    float stepEnd (float to, float M0) noexcept
    {
        const float f1 = hysteresisSlope (to, M0 + f0 * dH, delta, pinning);
        return M0 + 0.5f * dH * (f0 + f1);
    }
};

// 2.5^(2 (bias - 0.5)): 0.4 at bias 0, 1 at 0.5, 2.5 at 1; the pinning is k times it.
inline float biasFactor (float biasS) noexcept { return std::pow (2.5f, 2.0f * (biasS - 0.5f)); }
} // namespace hlr::tape
