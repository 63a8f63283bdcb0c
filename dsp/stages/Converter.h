#pragma once

#include "../Controls.h"
#include "../FastMath.h"
#include "../Lanes.h"
#include "../Tick.h"
#include "../filters/Prototypes.h"
#include "../filters/Sections.h"
#include "../tables/Tables.h"
#include "converter/Devices.h"
#include "converter/TickMaths.h"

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
        hlr::Lanes4 w0, w1, w2, w3; // the weights, one per lane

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
    int rateHz = 48000;
    float unitsPerCode = 1.0f / 32768.0f, topCode = 32767.0f / 32768.0f;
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
        const float d = dc.process (dcW, drive (x, setup.driveGain));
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
        const float V = tickFraction (ifs, phase, setup.rate);
        if (advancePhase (phase, rateHz, ifs))
            tick (idx, window (int32_t (n)), V, phasePrev);
        heldRing[idx] = held;

        const float inFlight = pending[idx] + pending[idx + ringSize];
        pending[idx] = pending[idx + ringSize] = 0.0f;
        return fast ? quantise (convRing[(n - delay) & historyMask], setup.codesPerUnit, unitsPerCode, topCode)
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
        const float r = setup.device == clean ? 0.5f * inRing[(n - delay) & historyMask] : row;
        // The LED filter always runs, on whatever the output stage would hand it.
        const float l = led.processDelayed (ledK, r);
        return setup.device == amigaLed ? l : r;
    }

    // The 32 converter-ring entries a tick at sample n reads: window[j] was written at n - 31 + j.
    const float* window (int32_t n) const noexcept { return convRing + ((uint32_t (n) - hlr::converter::delay) & hlr::converter::historyMask); }

    // The taps of a tick depend only on the phase it starts from, and a machine whose rate shares a
    // large factor with the host's meets only a few phases (160 for 44.1 kHz at 48 kHz): their taps
    // are kept, bit for bit as a tick computes them, indexed by phase / gcd(rate, fs).
    static constexpr int tapSlots = 512;
    struct TapSet
    {
        hlr::Lanes4 kernel[hlr::converter::taps / 4];
        hlr::Lanes4 step[hlr::converter::taps / 4]; // step table taps less the held part
    };
    TapSet tapSets[tapSlots];
    int32_t tapTags[tapSlots]; // phase each slot holds, -1 when empty
    float tapRate = 0.0f;      // the rate the slots were made for
    int32_t phaseStep = 1;     // gcd (rate, fs): every phase is a multiple of it once the machine has run
    hlr::converter::ExactQuotient phaseSlot; // phase / phaseStep without a division
    bool tapsKept = false;     // few enough phases to keep
    bool spareFlags[3] = {};   // no padding

    // Every tap of a table at the tick's positions, four to a group.
    static void phaseTaps (const float (&rows)[phaseRows][hlr::converter::taps], const float* table,
                           const TickWeights& w, hlr::Lanes4 (&out)[hlr::converter::taps / 4]) noexcept;
    // The input at the tick instant from the 32 entries of its window and the kernel's taps.
    static float tickInput (const float* window, const hlr::Lanes4 (&kernel)[hlr::converter::taps / 4]) noexcept;

private:
    void tick (int idx, const float* window, float V, int32_t phasePrev) noexcept;
    const TapSet& tapsFor (float V, int32_t phasePrev, TapSet& scratch) noexcept;
    void forgetTaps() noexcept;
};

// The tick's pieces, here so they inline into the engine's loop.
inline Converter::TickWeights::TickWeights (float V) noexcept
    : m ((1.0f - V) * float (hlr::converter::entriesPerSample)),
      row (int (m)),
      l (m - float (row)),
      last ((float (hlr::converter::taps) - V) * float (hlr::converter::entriesPerSample))
{
    using hlr::splat;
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

inline void Converter::phaseTaps (const float (&rows)[phaseRows][hlr::converter::taps], const float* table,
                                  const TickWeights& w, hlr::Lanes4 (&out)[hlr::converter::taps / 4]) noexcept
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
            out[g] = hlr::loadLanes (t1 + 4 * g);
    else
        for (int g = 0; g < groups; ++g)
            out[g] = w.w0 * hlr::loadLanes (t0 + 4 * g) + w.w1 * hlr::loadLanes (t1 + 4 * g) + w.w2 * hlr::loadLanes (t2 + 4 * g) + w.w3 * hlr::loadLanes (t3 + 4 * g);
    if (w.firstClamped)
        out[0][0] = tableRead (table, w.m);
    if (w.lastClamped)
        out[groups - 1][3] = tableRead (table, w.last);
}

// Four running sums, one per lane, then the lanes pairwise.
inline float Converter::tickInput (const float* window, const hlr::Lanes4 (&kernel)[hlr::converter::taps / 4]) noexcept
{
    hlr::Lanes4 part {};
    for (int g = 0; g < hlr::converter::taps / 4; ++g)
        part += hlr::loadLanes (window + 4 * g) * kernel[g];
    return (part[0] + part[1]) + (part[2] + part[3]);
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
    hlr::Lanes4 b[taps / 4];
    phaseTaps (stepPhases, hlr::tables::stepTable, w, b);
    for (int g = 0; g < taps / 4; ++g)
        t.step[g] = b[g] - hlr::loadLanes (held16 + 4 * g);
    if (slot >= 0)
        tapTags[slot] = phasePrev;
    return t;
}

inline void Converter::tick (int idx, const float* window, float V, int32_t phasePrev) noexcept
{
    using namespace hlr::converter;
    TapSet scratch;
    const TapSet& taps = tapsFor (V, phasePrev, scratch);

    const float xHat = tickInput (window, taps.kernel);

    const float q = quantise (xHat, setup.codesPerUnit, unitsPerCode, topCode);
    const float step = q - held;
    held = q;
    ++ticks;

    // Tap k arrives k - 1 samples from now.
    float* to = pending + idx;
    const hlr::Lanes4 st = hlr::splat (step);
    for (int g = 0; g < hlr::converter::taps / 4; ++g)
        hlr::storeLanes (to + 4 * g, hlr::loadLanes (to + 4 * g) + taps.step[g] * st);
}
