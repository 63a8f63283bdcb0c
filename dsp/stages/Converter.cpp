#include "Converter.h"

#include "../tables/Tables.h"

#include <cstring>

using namespace hlr::converter;
namespace flt = hlr::filters;

namespace
{
void fillPhases (float (&rows)[Converter::phaseRows][taps], const float* t)
{
    for (int r = 0; r < Converter::phaseRows; ++r)
        for (int j = 0; j < taps; ++j)
            rows[r][j] = (j == 0 || j == taps - 1) ? 0.0f : t[r - 1 + entriesPerSample * j];
}

// Fraction of the shared tap position (1 - V) * 64: the integer row and the weights.
struct Split
{
    float m;
    int row;
    LagrangeWeights l;

    explicit Split (float V) noexcept
        : m ((1.0f - V) * float (entriesPerSample)),
          row (int (m)),
          l (m - float (row))
    {
    }
};

// Per-tap values of a table at the shared fraction, outer taps zero.
inline void phaseValues (const float (&rows)[Converter::phaseRows][taps], const Split& s, float* out) noexcept
{
    const float* t0 = rows[s.row];
    const float* t1 = rows[s.row + 1];
    const float* t2 = rows[s.row + 2];
    const float* t3 = rows[s.row + 3];
    const float w0 = s.l.w[0], w1 = s.l.w[1], w2 = s.l.w[2], w3 = s.l.w[3];
    for (int j = 0; j < taps; ++j)
        out[j] = w0 * t0[j] + w1 * t1[j] + w2 * t2[j] + w3 * t3[j];
}

inline float lastTapPosition (float V) noexcept { return (float (taps) - V) * float (entriesPerSample); }
} // namespace

void Converter::setRate (float rate) noexcept
{
    fs = rate;
    ifs = int (fs);
    dcW = flt::DcBlocker::coefficient (5.0f, fs);

    fillPhases (kernelPhases, hlr::tables::kernelTable);
    fillPhases (stepPhases, hlr::tables::stepTable);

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

    reconK = {};
    reconK.setChain (0, 0, presence.section);
    reconK.setChain (0, 2, main6e.section);
    reconK.setChain (1, 0, halfRate.section, halfRate.gain);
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
    led.clear();
    ticks = 0;
    converted = 0.0f;
    output = 0.0f;
}

void Converter::prepareBlock (const Controls& c) noexcept
{
    setup = deviceSetup (c, fs);
    iR = int (setup.R);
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

    const int model = c.amigaModel <= 0.5f ? 0 : 1;
    reconK.set (6, 0, amigaLowpassK[model]);
    reconK.set (6, 1, amigaHighpassK[model]);
}

float Converter::interpolate (const float* window, float V) const noexcept
{
    const Split s (V);
    alignas (16) float k[taps];
    phaseValues (kernelPhases, s, k);

    // Four running sums, so the dot product vectorises without reassociating anything else.
    float part[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int j = 0; j < taps; j += 4)
        for (int l = 0; l < 4; ++l)
            part[l] += window[j + l] * k[j + l];
    const float edges = window[0] * tableRead (hlr::tables::kernelTable, s.m)
                      + window[taps - 1] * tableRead (hlr::tables::kernelTable, lastTapPosition (V));
    return ((part[0] + part[1]) + (part[2] + part[3])) + edges;
}

void Converter::stepCorrections (float V, float step, float* r) const noexcept
{
    const Split s (V);
    phaseValues (stepPhases, s, r);
    r[0] = tableRead (hlr::tables::stepTable, s.m);
    r[taps - 1] = tableRead (hlr::tables::stepTable, lastTapPosition (V));
    // Taps 17..32 carry the part of the step that the held value of 16 samples ago already has.
    for (int j = 0; j < taps; ++j)
        r[j] = (r[j] - (j >= 16 ? 1.0f : 0.0f)) * step;
}

void Converter::tick (int idx, float V) noexcept
{
    const float xHat = interpolate (convRing + ((idx + 1) & ringMask), V);
    const float q = quantise (xHat, setup.S);
    const float step = q - held;
    held = q;
    ++ticks;

    alignas (16) float r[taps];
    stepCorrections (V, step, r);
    // Tap k arrives k - 1 samples from now.
    const int split = ringSize - idx;
    for (int j = 0; j < split; ++j)
        pending[idx + j] += r[j];
    for (int j = split; j < taps; ++j)
        pending[j - split] += r[j];
}
