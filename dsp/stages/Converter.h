#pragma once

#include "../Controls.h"
#include "../Tick.h"
#include "../filters/Prototypes.h"
#include "../filters/Sections.h"
#include "../tables/Tables.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Sampler converter: input stage, anti-alias, sample-and-hold at the machine's rate, word length,
// reconstruction and the Amiga output stage. Delays by 31 samples on every device.
//
// The hold is rendered without aliasing: at each tick the input is interpolated at the exact tick
// instant (32-tap windowed sinc) and the new code enters the output as a band-limited step spread
// over the next 32 samples. Every filter of every device keeps running on every sample, so a
// device change lands on an already-warm path instead of a cold filter.
namespace hlr::converter
{
inline constexpr int ringSize = 32;
inline constexpr int ringMask = ringSize - 1;
inline constexpr int taps = 32;
inline constexpr int entriesPerSample = 64;
// The input and converter rings reach back 31 samples from the sample a step works on, and the
// engine writes them up to five samples ahead of the reconstruction that reads them.
inline constexpr int historySize = 64;
inline constexpr int historyMask = historySize - 1;

enum Device
{
    clean = 0,
    s1000,
    s900,
    s950Hi,
    s950LoFi,
    s612,
    amiga,
    amigaLed,
    amiga14
};

// What a device asks of the shared converter this block.
struct DeviceSetup
{
    int device = clean;
    float R = 48000.0f; // converter rate
    float S = 32768.0f; // codes per unit
    float k = 1.0f;     // drive
    bool drive = false; // devices 1..5 feed the converter through drive and DC blocker
    bool halfRate = false; // S1000 at 22050
    bool spare[2] = {}; // no padding: whole engines compare and copy bytewise
};

inline int deviceIndex (float v) noexcept
{
    const float r = std::floor (v + 0.5f);
    return r < 0.0f ? 0 : r > 8.0f ? 8 : int (r);
}

inline float amigaRate (float rateChoice, float clockChoice) noexcept
{
    static constexpr float table[2][3] = { { 28604.0f, 16574.0f, 8287.0f }, { 28867.0f, 16727.0f, 8363.0f } };
    const int column = rateChoice < 0.5f ? 0 : rateChoice < 1.5f ? 1 : 2;
    return table[clockChoice < 0.5f ? 0 : 1][column];
}

// Devices without a drive of their own (Clean and the Amigas) still feed the DC blocker, which
// keeps running for a later switch; they use a unit drive for it. Clean keeps 16-bit codes for the
// shared hold it carries on to the next device.
inline DeviceSetup deviceSetup (const Controls& c, float fs) noexcept
{
    DeviceSetup d;
    d.device = deviceIndex (c.device);
    switch (d.device)
    {
        case s1000:
            d.halfRate = c.s1000Rate > 0.5f;
            d.R = d.halfRate ? 22050.0f : 44100.0f;
            d.S = 32768.0f; d.k = 0.8f; d.drive = true;
            break;
        case s900:     d.R = 40000.0f; d.S = 2048.0f; d.k = 3.2f; d.drive = true; break;
        case s950Hi:   d.R = 48000.0f; d.S = 2048.0f; d.k = 2.2f; d.drive = true; break;
        case s950LoFi: d.R = 22050.0f; d.S = 2048.0f; d.k = 2.2f; d.drive = true; break;
        case s612:     d.R = 32000.0f; d.S = 2048.0f; d.k = 2.2f; d.drive = true; break;
        case amiga:
        case amigaLed: d.R = amigaRate (c.amigaRate, c.amigaClock); d.S = 128.0f; break;
        case amiga14:  d.R = amigaRate (c.amigaRate, c.amigaClock); d.S = 8192.0f; break;
        default:       d.R = fs; break;
    }
    return d;
}

// 2^(j/32), j = 0..31, each the double nearest the exact value.
inline constexpr double twoToTheJth32[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0
};

// e^x for 0 <= x <= 18 (and NaN, which it never meets here), the same bits as the C library's
// expf over that range, every float of it checked, but inline: in the engine's loop the call
// made the compiler save and reload every live register. The library's own method: x / ln 2 =
// (32 k + j + r) / 32 with |r| <= 1/2, 2^(k + j/32) from the table and 2^(r/32) from a cubic, in
// double, rounded once.
inline float expFloat (float x) noexcept
{
    constexpr double n = 32.0;
    constexpr double invStep = 0x1.71547652b82fep+0 * n; // 32 / ln 2
    constexpr double shift = 0x1.8p52;                   // adding it rounds to a whole number
    constexpr double c0 = 0x1.c6af84b912394p-5 / n / n / n, c1 = 0x1.ebfce50fac4f3p-3 / n / n, c2 = 0x1.62e42ff0c52d6p-1 / n;
    const double z = invStep * double (x);
    const double kShifted = z + shift;
    uint64_t k;
    std::memcpy (&k, &kShifted, sizeof k);
    const double r = z - (kShifted - shift);
    uint64_t scaleBits;
    std::memcpy (&scaleBits, &twoToTheJth32[k & 31u], sizeof scaleBits);
    scaleBits += (k >> 5) << 52; // k >= 0 here
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    const double y = (c0 * r + c1) * (r * r) + (c2 * r + 1.0);
    return float (y * scale);
}

// tanh within 3 ulp of the C library's tanhf at about half its cost, without branches: an odd
// series below 0.4, (e - 1)/(e + 1) with e = exp(2|x|) above (saturated at 9, where tanh is 1.0f).
inline float tanhFloat (float x) noexcept
{
    const float a = std::fabs (x);
    const float x2 = x * x;
    const float series = x + x * x2 * (-0.333333333f + x2 * (0.133333333f + x2 * (-0.0539682540f
                       + x2 * (0.0218694885f + x2 * (-0.00886323552f + x2 * 0.00359212803f)))));
    const float e = expFloat (2.0f * (a < 9.0f ? a : 9.0f));
    const float closed = std::copysign ((e - 1.0f) / (e + 1.0f), x);
    return a < 0.4f ? series : closed;
}

// Input stage: soft clip with a small even-order term that grows with the drive.
inline float drive (float x, float k) noexcept
{
    return tanhFloat (0.5f * x * k) / k + 0.0079545453f * k * (x * x);
}

// Limits x to [lo, hi]; NaN goes to lo. Plain comparisons: these run every sample and every tick.
inline float limit (float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

// Round to the nearest code, ties upward, codes -S .. S-1. NaN rounds to -1 rather than escaping.
// S is a power of two, so dividing by it and multiplying by 1/S are the same operation.
inline float quantise (float x, float S, float invS, float top) noexcept
{
    const float code = std::floor (limit (x, -1.0f, 1.0f) * S + 0.5f) * invS;
    return code < top ? code : top;
}

inline float quantise (float x, float S) noexcept { return quantise (x, S, 1.0f / S, (S - 1.0f) / S); }

// Position of a tick inside the interval that ends at this sample.
inline float tickFraction (int ifs, int32_t phasePrev, float R) noexcept
{
    return limit (float (ifs - phasePrev) / R, 1e-6f, 1.0f);
}

// Advances the phase by one sample; true when a tick falls in it. A machine faster than the host
// would otherwise let the phase climb without end, so it stays below int(fs).
inline bool advancePhase (int32_t& phase, int iR, int ifs) noexcept
{
    phase += iR;
    if (phase < ifs)
        return false;
    phase -= ifs;
    if (phase >= ifs)
        phase %= ifs;
    return true;
}

// 4-point Lagrange weights for entries i-1, i, i+1, i+2 at fraction f.
struct LagrangeWeights
{
    float w[4];

    explicit LagrangeWeights (float f) noexcept
    {
        w[0] = -f * (f - 1.0f) * (f - 2.0f) / 6.0f;
        w[1] = (f + 1.0f) * (f - 1.0f) * (f - 2.0f) * 0.5f;
        w[2] = -(f + 1.0f) * f * (f - 2.0f) * 0.5f;
        w[3] = (f + 1.0f) * f * (f - 1.0f) / 6.0f;
    }
};

// Kernel or step table read at position p (64 entries per sample).
inline float tableRead (const float* t, float p) noexcept
{
    p = limit (p, 1.0f, 2046.999f);
    const int i = int (p);
    const LagrangeWeights l (p - float (i));
    return l.w[0] * t[i - 1] + l.w[1] * t[i] + l.w[2] * t[i + 1] + l.w[3] * t[i + 2];
}

// Four-lane helpers for the tick.
inline hlr::filters::Lanes4 load4 (const float* p) noexcept
{
    hlr::filters::Lanes4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, hlr::filters::Lanes4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline hlr::filters::Lanes4 splat (float x) noexcept { return hlr::filters::Lanes4 { x, x, x, x }; }

// x / d for every x below 2^18 as a multiply and a shift, bit for bit the integer quotient; the
// converter's phases stay below fs <= 192 kHz. An integer division every tick cost more than the
// rest of the tap lookup. With 2^L >= d and magic = ceil (2^(18 + L) / d), the product's error
// stays below x / 2^(18 + L) < 1 / d, too little to reach the next whole number.
struct ExactQuotient
{
    static constexpr uint32_t dividendLimit = 1u << 18;
    uint32_t magic = 1, shift = 0;

    static ExactQuotient by (int32_t d) noexcept
    {
        const uint64_t divisor = d > 1 ? uint64_t (d) : 1u;
        uint32_t bits = 0;
        while ((uint64_t (1) << bits) < divisor)
            ++bits;
        ExactQuotient q;
        q.shift = 18 + bits;
        q.magic = uint32_t (((uint64_t (1) << q.shift) + divisor - 1) / divisor);
        return q;
    }

    int32_t of (uint32_t x) const noexcept { return int32_t ((uint64_t (x) * magic) >> shift); }
};

// Taps 17..32 carry the part of the step that the held value of 16 samples ago already has.
inline constexpr float held16[taps] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
} // namespace hlr::converter

struct Converter
{
    using Setup = hlr::converter::DeviceSetup;

    // Per-tap table views: row r, column j holds t[r - 1 + 64 j], so a tick reads the four
    // neighbours of every tap as four contiguous rows.
    static constexpr int phaseRows = hlr::converter::entriesPerSample + 3;
    alignas (16) float kernelPhases[phaseRows][hlr::converter::taps];
    alignas (16) float stepPhases[phaseRows][hlr::converter::taps];

    // Everything a tick at fraction V needs to read both tables, computed once per tick.
    struct TickWeights
    {
        float m;    // position of the first tap, (1 - V) * 64
        int row;    // its whole part
        hlr::converter::LagrangeWeights l;
        float last; // position of the last tap, (32 - V) * 64
        bool whole, firstClamped, lastClamped;
        hlr::filters::Lanes4 w0, w1, w2, w3; // the weights, one per lane

        explicit TickWeights (float V) noexcept;
    };

    // Rate constants.
    float fs = 48000.0f;
    int ifs = 48000;
    float dcW = 0.0f;
    hlr::filters::SectionBankCoeffs<4, 4> aaFirstK;  // S1000, S1000 half rate, lowpass6e, S612 first
    hlr::filters::SectionBankCoeffs<4, 3> aaSecondK; // four-poles of 2/3/4, S612 second
    hlr::filters::SectionBankCoeffs<8, 3> reconK;    // one lane per reconstruction row
    hlr::filters::SectionBankCoeffs<4, 2> reconTailK; // the rest of the two longer S1000 rows
    hlr::filters::Biquad amigaLowpassK[2], amigaHighpassK[2]; // A500, A1200
    hlr::filters::TwoPoleCoeffs ledK;

    // Block constants.
    Setup setup;
    int iR = 48000;
    float invS = 1.0f / 32768.0f, topCode = 32767.0f / 32768.0f;
    int aaLane = 0;
    int reconLane = 7;
    bool fast = false;
    bool aaFromSecond = false;
    bool aaNone = true;
    bool spareFlag = false; // no padding

    // State.
    alignas (16) float inRing[hlr::converter::historySize];
    alignas (16) float convRing[2 * hlr::converter::historySize]; // written twice: any 32-window is contiguous
    alignas (16) float heldRing[hlr::converter::ringSize];
    // Step corrections in flight: the one for sample m waits at m & 31 or (m & 31) + 32, so a tick
    // adds its 32 taps to one contiguous stretch.
    alignas (16) float pending[2 * hlr::converter::ringSize];
    int32_t phase = 0;
    float held = 0.0f;
    hlr::filters::DcBlocker dc;
    hlr::filters::SectionBank<4, 4> aaFirst;
    hlr::filters::SectionBank<4, 3> aaSecond;
    hlr::filters::SectionBank<8, 3> recon;
    hlr::filters::SectionBank<4, 2> reconTail;
    hlr::filters::TwoPole led;
    uint32_t ticks = 0;     // ticks since the clear
    float converted = 0.0f; // converter output c of the last sample
    float output = 0.0f;    // E of the last sample

    void setRate (float fs) noexcept;
    void clear() noexcept;
    void prepareBlock (const Controls& c) noexcept;

    // Converter input interpolated at a tick; window[j] is the value written at n - 31 + j.
    float interpolate (const float* window, const TickWeights& w) const noexcept;
    float interpolate (const float* window, float V) const noexcept { return interpolate (window, TickWeights (V)); }
    // Inputs of the 32 step-correction taps (r[k - 1] for tap k) for a step at a tick.
    void stepCorrections (const TickWeights& w, float step, float* r) const noexcept;
    void stepCorrections (float V, float step, float* r) const noexcept { stepCorrections (TickWeights (V), step, r); }

    // One sample through the four steps in turn. s: raw sum of the two inputs; gIn: smoothed Input
    // Gain as a factor. The engine runs the same steps on several samples at once, skewed.
    float process (float s, float gIn, const Tick& t) noexcept
    {
        const uint32_t n = uint32_t (t.n);
        antiAlias (inputStage (s, gIn, n), n);
        converted = convert (n);
        output = reconstruct (converted, n);
        return output;
    }

    // The four steps of sample n, in this order for each sample; each step's samples in order.
    // Input ring, drive and DC blocker: the converter input p.
    float inputStage (float s, float gIn, uint32_t n) noexcept
    {
        using namespace hlr::converter;
        const float x = gIn * s;
        inRing[n & historyMask] = x;
        const float d = dc.process (dcW, drive (x, setup.k));
        return setup.drive ? d : 0.5f * x;
    }

    // Anti-alias filters of every row; the row's result goes into the converter ring.
    void antiAlias (float p, uint32_t n) noexcept
    {
        using namespace hlr::converter;
        alignas (16) float first[4] = { p, p, p, p };
        aaFirst.process (aaFirstK, first);
        alignas (16) float second[4] = { first[2], first[2], first[2], first[3] };
        aaSecond.process (aaSecondK, second);
        const float a = aaNone ? p : aaFromSecond ? second[aaLane] : first[aaLane];
        const uint32_t at = n & historyMask;
        convRing[at] = a;
        convRing[at + historySize] = a;
    }

    // Phase, tick and hold: the converter output c.
    float convert (uint32_t n) noexcept
    {
        using namespace hlr::converter;
        const int idx = int (n & ringMask);
        const int32_t phasePrev = phase;
        const float V = tickFraction (ifs, phase, setup.R);
        if (advancePhase (phase, iR, ifs))
            tick (idx, window (int32_t (n)), V, phasePrev);
        heldRing[idx] = held;

        const float inFlight = pending[idx] + pending[idx + ringSize];
        pending[idx] = pending[idx + ringSize] = 0.0f;
        return fast ? quantise (convRing[(n - 31u) & historyMask], setup.S, invS, topCode)
                    : heldRing[(n - 16u) & ringMask] + inFlight;
    }

    // Reconstruction rows, the Clean path and the Amiga LED filter: E.
    float reconstruct (float c, uint32_t n) noexcept
    {
        using namespace hlr::converter;
        alignas (16) float rows[8] = { c, c, c, c, c, c, c, c };
        recon.process (reconK, rows);
        alignas (16) float tail[4] = { rows[0], rows[1], 0.0f, 0.0f };
        reconTail.process (reconTailK, tail);
        const float row = reconLane < 2 ? tail[reconLane] : rows[reconLane];
        const float r = setup.device == clean ? 0.5f * inRing[(n - 31u) & historyMask] : row;
        // The LED filter always runs, on whatever the output stage would hand it.
        const float l = led.processDelayed (ledK, r);
        return setup.device == amigaLed ? l : r;
    }

    // The 32 converter-ring entries a tick at sample n reads: window[j] was written at n - 31 + j.
    const float* window (int32_t n) const noexcept { return convRing + ((uint32_t (n) - 31u) & hlr::converter::historyMask); }

    // The taps of a tick depend only on the phase it starts from, and a machine whose rate shares a
    // large factor with the host's meets only a few phases (160 for 44.1 kHz at 48 kHz): their taps
    // are kept, bit for bit as a tick computes them, indexed by phase / gcd(R, fs).
    static constexpr int tapSlots = 512;
    struct TapSet
    {
        hlr::filters::Lanes4 kernel[hlr::converter::taps / 4];
        hlr::filters::Lanes4 step[hlr::converter::taps / 4]; // step table taps less the held part
    };
    TapSet tapSets[tapSlots];
    int32_t tapTags[tapSlots]; // phase each slot holds, -1 when empty
    float tapRate = 0.0f;      // R the slots were made for
    int32_t phaseStep = 1;     // gcd (R, fs): every phase is a multiple of it once the machine has run
    hlr::converter::ExactQuotient phaseSlot; // phase / phaseStep without a division
    bool tapsKept = false;     // few enough phases to keep
    bool spareFlags[3] = {};   // no padding

private:
    void tick (int idx, const float* window, float V, int32_t phasePrev) noexcept;
    const TapSet& tapsFor (float V, int32_t phasePrev, TapSet& scratch) noexcept;
    void forgetTaps() noexcept;
    static void phaseTaps (const float (&rows)[phaseRows][hlr::converter::taps], const float* table,
                           const TickWeights& w, hlr::filters::Lanes4 (&out)[hlr::converter::taps / 4]) noexcept;
};

// The tick's pieces, here so they inline into the engine's loop.
inline Converter::TickWeights::TickWeights (float V) noexcept
    : m ((1.0f - V) * float (hlr::converter::entriesPerSample)),
      row (int (m)),
      l (m - float (row)),
      last ((float (hlr::converter::taps) - V) * float (hlr::converter::entriesPerSample))
{
    using hlr::converter::splat;
    w0 = splat (l.w[0]);
    w1 = splat (l.w[1]);
    w2 = splat (l.w[2]);
    w3 = splat (l.w[3]);
    // The tap positions (j + 1 - V) * 64 share one fraction; only the outer two can reach the
    // clamp [1, 2046.999] and then need their own read.
    whole = m == float (row);
    firstClamped = m < 1.0f;
    lastClamped = last > 2046.999f;
}

// Every tap of a table at the tick's positions, four to a group.
inline void Converter::phaseTaps (const float (&rows)[phaseRows][hlr::converter::taps], const float* table,
                                  const TickWeights& w, hlr::filters::Lanes4 (&out)[hlr::converter::taps / 4]) noexcept
{
    using namespace hlr::converter;
    constexpr int groups = taps / 4;
    const float* t0 = rows[w.row];
    const float* t1 = rows[w.row + 1];
    const float* t2 = rows[w.row + 2];
    const float* t3 = rows[w.row + 3];
    if (w.whole)
        // Weights 0, 1, 0, 0: the entries themselves, bit for bit (a machine at the host's rate).
        for (int g = 0; g < groups; ++g)
            out[g] = load4 (t1 + 4 * g);
    else
        for (int g = 0; g < groups; ++g)
            out[g] = w.w0 * load4 (t0 + 4 * g) + w.w1 * load4 (t1 + 4 * g) + w.w2 * load4 (t2 + 4 * g) + w.w3 * load4 (t3 + 4 * g);
    if (w.firstClamped)
        out[0][0] = tableRead (table, w.m);
    if (w.lastClamped)
        out[groups - 1][3] = tableRead (table, w.last);
}

inline const Converter::TapSet& Converter::tapsFor (float V, int32_t phasePrev, TapSet& scratch) noexcept
{
    using namespace hlr::converter;
    int slot = -1;
    if (tapsKept && uint32_t (phasePrev) < hlr::converter::ExactQuotient::dividendLimit)
    {
        const int32_t q = phaseSlot.of (uint32_t (phasePrev));
        if (q * phaseStep == phasePrev)
        {
            slot = int (q);
            if (tapTags[slot] == phasePrev)
                return tapSets[slot];
        }
    }
    TapSet& t = slot >= 0 ? tapSets[slot] : scratch;
    const TickWeights w (V);
    phaseTaps (kernelPhases, hlr::tables::kernelTable, w, t.kernel);
    hlr::filters::Lanes4 b[taps / 4];
    phaseTaps (stepPhases, hlr::tables::stepTable, w, b);
    for (int g = 0; g < taps / 4; ++g)
        t.step[g] = b[g] - load4 (held16 + 4 * g);
    if (slot >= 0)
        tapTags[slot] = phasePrev;
    return t;
}

inline void Converter::tick (int idx, const float* window, float V, int32_t phasePrev) noexcept
{
    using namespace hlr::converter;
    TapSet scratch;
    const TapSet& taps = tapsFor (V, phasePrev, scratch);

    // The input at the tick instant: four running sums, one per lane.
    hlr::filters::Lanes4 part {};
    for (int g = 0; g < hlr::converter::taps / 4; ++g)
        part += load4 (window + 4 * g) * taps.kernel[g];
    const float xHat = (part[0] + part[1]) + (part[2] + part[3]);

    const float q = quantise (xHat, setup.S, invS, topCode);
    const float step = q - held;
    held = q;
    ++ticks;

    // Tap k arrives k - 1 samples from now.
    float* to = pending + idx;
    const hlr::filters::Lanes4 st = splat (step);
    for (int g = 0; g < hlr::converter::taps / 4; ++g)
        store4 (to + 4 * g, load4 (to + 4 * g) + taps.step[g] * st);
}
