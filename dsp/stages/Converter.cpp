#include "Converter.h"

#include "../tables/Tables.h"

#include <cstring>

using namespace hlr::converter;
namespace flt = hlr::filters;

namespace
{
// Row r, column j holds t[r - 1 + 64 j]; entries outside the table are zero (only a clamped
// position would read them, and those are read directly).
void fillPhases (float (&rows)[Converter::phaseRows][taps], const float* t)
{
    for (int r = 0; r < Converter::phaseRows; ++r)
        for (int j = 0; j < taps; ++j)
        {
            const int i = r - 1 + entriesPerSample * j;
            rows[r][j] = (i >= 0 && i < hlr::tables::kernelSize) ? t[i] : 0.0f;
        }
}

using hlr::filters::Lanes4;
constexpr int groups = taps / 4;

inline Lanes4 load4 (const float* p) noexcept
{
    Lanes4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, Lanes4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline Lanes4 splat (float x) noexcept { return Lanes4 { x, x, x, x }; }
} // namespace

Converter::TickWeights::TickWeights (float V) noexcept
    : m ((1.0f - V) * float (entriesPerSample)),
      row (int (m)),
      l (m - float (row)),
      last ((float (taps) - V) * float (entriesPerSample))
{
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
inline void Converter::phaseTaps (const float (&rows)[phaseRows][taps], const float* table, const TickWeights& w,
                                  Lanes4 (&out)[groups]) noexcept
{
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

void Converter::setRate (float rate) noexcept
{
    fs = rate;
    ifs = int (fs);
    dcW = flt::DcBlocker::coefficient (5.0f, fs);

    fillPhases (kernelPhases, hlr::tables::kernelTable);
    fillPhases (stepPhases, hlr::tables::stepTable);
    tapRate = 0.0f;
    forgetTaps();

    const float mainCut = std::fmin (0.45f * fs, 20000.0f);
    const float s612Cut = std::fmax (std::fmin (0.45f * fs, 12000.0f), 1000.0f);
    const auto main6e = flt::designLowpass6e (mainCut, fs);
    const auto s612_6e = flt::designLowpass6e (s612Cut, fs);
    const auto elliptic = flt::designS1000Elliptic (fs);
    const auto halfRate = flt::designS1000HalfRate (fs);
    const auto presence = flt::designS1000Presence (fs);

    aaFirstK = {};
    aaFirstK.setChain (0, 0, elliptic.section, elliptic.gain);
    aaFirstK.setChain (1, 0, halfRate.section, halfRate.gain);
    aaFirstK.setChain (2, 0, main6e.section);
    aaFirstK.setChain (3, 0, s612_6e.section);

    aaSecondK = {};
    const float fourPoleCuts[3] = { 15400.0f, 16378.8f, 7524.011f };
    for (int i = 0; i < 3; ++i)
    {
        const auto fp = flt::designFourPole (std::fmin (0.45f * fs, fourPoleCuts[i]), fs);
        const flt::Biquad chain[2] = { flt::twoPoleSection (fp.first), flt::twoPoleSection (fp.second) };
        aaSecondK.setChain (i, 0, chain);
    }
    aaSecondK.setChain (3, 0, s612_6e.section);

    // S1000 rows: presence bells then lowpass6e (five sections), half rate (four and a gain).
    reconK = {};
    reconTailK = {};
    reconK.set (0, 0, presence.section[0]);
    reconK.set (0, 1, presence.section[1]);
    reconK.set (0, 2, main6e.section[0]);
    reconTailK.set (0, 0, main6e.section[1]);
    reconTailK.set (0, 1, main6e.section[2]);
    for (int i = 0; i < 3; ++i)
        reconK.set (1, i, halfRate.section[i]);
    reconTailK.set (1, 0, halfRate.section[3]);
    reconTailK.setGain (1, halfRate.gain);
    const float rates[3] = { 40000.0f, 48000.0f, 22050.0f };
    for (int i = 0; i < 3; ++i)
        if (0.5f * rates[i] < 0.45f * fs)
            reconK.setChain (2 + i, 0, flt::designLowpass6e (0.5f * rates[i], fs).section);
    reconK.setChain (5, 0, s612_6e.section);

    const float fr = flt::matchedReference (fs);
    const float lowCut[2] = { 4420.97f, 34419.32f };
    const float highCut[2] = { 5.128f, 5.319f };
    for (int m = 0; m < 2; ++m)
    {
        amigaLowpassK[m] = flt::matchedOnePoleSection (flt::designMatchedOnePole (lowCut[m], fr, fs));
        amigaHighpassK[m] = flt::onePoleHighpassSection (flt::prewarp (highCut[m], fs));
    }
    ledK = flt::designLed (fs);

    // Coefficients of the selected model are filled in per block.
    prepareBlock (Controls {});
}

void Converter::clear() noexcept
{
    std::memset (inRing, 0, sizeof (inRing));
    std::memset (convRing, 0, sizeof (convRing));
    std::memset (heldRing, 0, sizeof (heldRing));
    std::memset (pending, 0, sizeof (pending));
    phase = 0;
    held = 0.0f;
    dc.clear();
    aaFirst.clear();
    aaSecond.clear();
    recon.clear();
    reconTail.clear();
    led.clear();
    ticks = 0;
    converted = 0.0f;
    output = 0.0f;
}

void Converter::prepareBlock (const Controls& c) noexcept
{
    setup = deviceSetup (c, fs);
    iR = int (setup.R);
    invS = 1.0f / setup.S;
    topCode = (setup.S - 1.0f) / setup.S;
    fast = setup.R > 1.0001f * fs;

    aaNone = false;
    aaFromSecond = false;
    switch (setup.device)
    {
        case s1000:    aaLane = setup.halfRate ? 1 : 0; reconLane = setup.halfRate ? 1 : 0; break;
        case s900:     aaFromSecond = true; aaLane = 0; reconLane = 2; break;
        case s950Hi:   aaFromSecond = true; aaLane = 1; reconLane = 3; break;
        case s950LoFi: aaFromSecond = true; aaLane = 2; reconLane = 4; break;
        case s612:     aaFromSecond = true; aaLane = 3; reconLane = 5; break;
        case amiga:
        case amigaLed:
        case amiga14:  aaLane = 2; reconLane = 6; break;
        default:       aaNone = true; aaLane = 0; reconLane = 7; break;
    }

    // Phases repeat with period fs / gcd (R, fs); keep their taps when that is short.
    int32_t a = iR > 0 ? iR : 1, b = ifs > 0 ? ifs : 1;
    while (b != 0)
    {
        const int32_t r = a % b;
        a = b;
        b = r;
    }
    phaseStep = a;
    tapsKept = ! fast && ifs / phaseStep <= tapSlots;
    if (setup.R != tapRate)
    {
        tapRate = setup.R;
        forgetTaps();
    }

    const int model = c.amigaModel <= 0.5f ? 0 : 1;
    reconK.set (6, 0, amigaLowpassK[model]);
    reconK.set (6, 1, amigaHighpassK[model]);
}

float Converter::interpolate (const float* window, const TickWeights& w) const noexcept
{
    Lanes4 k[groups];
    phaseTaps (kernelPhases, hlr::tables::kernelTable, w, k);
    // Four running sums, one per lane.
    Lanes4 part {};
    for (int g = 0; g < groups; ++g)
        part += load4 (window + 4 * g) * k[g];
    return (part[0] + part[1]) + (part[2] + part[3]);
}

// Taps 17..32 carry the part of the step that the held value of 16 samples ago already has.
static constexpr float held16[taps] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };

void Converter::stepCorrections (const TickWeights& w, float step, float* r) const noexcept
{
    Lanes4 b[groups];
    phaseTaps (stepPhases, hlr::tables::stepTable, w, b);
    for (int g = 0; g < groups; ++g)
        store4 (r + 4 * g, (b[g] - load4 (held16 + 4 * g)) * splat (step));
}

void Converter::forgetTaps() noexcept
{
    for (auto& t : tapTags)
        t = -1;
}

const Converter::TapSet& Converter::tapsFor (float V, int32_t phasePrev, TapSet& scratch) noexcept
{
    int slot = -1;
    if (tapsKept && phasePrev % phaseStep == 0)
    {
        slot = int (phasePrev / phaseStep);
        if (tapTags[slot] == phasePrev)
            return tapSets[slot];
    }
    TapSet& t = slot >= 0 ? tapSets[slot] : scratch;
    const TickWeights w (V);
    phaseTaps (kernelPhases, hlr::tables::kernelTable, w, t.kernel);
    Lanes4 b[groups];
    phaseTaps (stepPhases, hlr::tables::stepTable, w, b);
    for (int g = 0; g < groups; ++g)
        t.step[g] = b[g] - load4 (held16 + 4 * g);
    if (slot >= 0)
        tapTags[slot] = phasePrev;
    return t;
}

void Converter::tick (int idx, const float* window, float V, int32_t phasePrev) noexcept
{
    TapSet scratch;
    const TapSet& taps = tapsFor (V, phasePrev, scratch);

    // The input at the tick instant: four running sums, one per lane.
    Lanes4 part {};
    for (int g = 0; g < groups; ++g)
        part += load4 (window + 4 * g) * taps.kernel[g];
    const float xHat = (part[0] + part[1]) + (part[2] + part[3]);

    const float q = quantise (xHat, setup.S, invS, topCode);
    const float step = q - held;
    held = q;
    ++ticks;

    // Tap k arrives k - 1 samples from now.
    float* to = pending + idx;
    const Lanes4 st = splat (step);
    for (int g = 0; g < groups; ++g)
        store4 (to + 4 * g, load4 (to + 4 * g) + taps.step[g] * st);
}
