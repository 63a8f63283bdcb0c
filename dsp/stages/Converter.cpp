/*
 * Sets up the converter's constants and state. setRate derives everything that follows the host
 * rate: the per-tap table views, every device's filter coefficients and both Amiga models. It ends
 * with prepareBlock on default controls, so block constants are valid right after a rate change.
 * prepareBlock picks the device's lanes each block and redoes the tap-cache bookkeeping only when
 * the machine rate changes; clear leaves that cache alone.
 */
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
            // Row 0 reads one entry before the tap's own, so row 0, column 0 (index -1) falls
            // outside the table and holds zero.
            const int i = r - 1 + entriesPerSample * j;
            rows[r][j] = (i >= 0 && i < hlr::tables::kernelSize) ? t[i] : 0.0f;
        }
}
} // namespace

void Converter::setRate (float rate) noexcept
{
    fs = rate;
    ifs = int (fs);
    dcW = flt::DcBlocker::coefficient (5.0f, fs);

    fillPhases (kernelPhases, hlr::tables::kernelTable);
    fillPhases (stepPhases, hlr::tables::stepTable);
    // A zero tapRate makes the next prepareBlock redo the gcd and slot setup for any nonzero
    // machine rate.
    tapRate = 0.0f;
    forgetTaps();

    const float mainCut = std::fmin (0.45f * fs, 20000.0f);
    // The S612 edge is 12 kHz held below 0.45 fs, but never below 1 kHz.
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
    // Row 0 is presence, presence, lowpass6e here; reconTailK adds the other two lowpass6e
    // sections, making five.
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
    // A row gets its half-rate lowpass only when that edge is below 0.45 fs; otherwise the lane
    // keeps its reset coefficients. At 44.1 kHz (limit 19845 Hz) only the 22050 row, at 11025 Hz,
    // is designed.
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
    rateHz = int (setup.rate);
    unitsPerCode = 1.0f / setup.codesPerUnit;
    topCode = (setup.codesPerUnit - 1.0f) / setup.codesPerUnit;
    // Above the host rate, convert quantises the delayed ring directly instead of holding.
    fast = setup.rate > 1.0001f * fs;

    aaNone = false;
    aaFromSecond = false;
    // Devices not listed skip anti-aliasing (aaNone) and use reconstruction lane 7.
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

    // Phases repeat with period fs / gcd (rate, fs); keep their taps when that is short. All of it
    // follows the rate (setRate forgets the rate the slots were made for), so only a new rate redoes it.
    if (setup.rate != tapRate)
    {
        // Euclid's gcd, each rate at least 1. For 44100 and 48000 it ends at 300, so 48000 / 300 =
        // 160 phases, within 512 slots, and taps are kept.
        int32_t a = rateHz > 0 ? rateHz : 1, b = ifs > 0 ? ifs : 1;
        while (b != 0)
        {
            const int32_t r = a % b;
            a = b;
            b = r;
        }
        phaseStep = a;
        phaseSlot = ExactQuotient::by (phaseStep);
        tapsKept = ! fast && ifs / phaseStep <= tapSlots;
        tapRate = setup.rate;
        // Slots are indexed by phase / gcd, so a new gcd invalidates every tag.
        forgetTaps();
    }

    // Lane 6 is rewritten every block: amigaModel up to 0.5 picks model 0, above it model 1.
    const int model = c.amigaModel <= 0.5f ? 0 : 1;
    reconK.set (6, 0, amigaLowpassK[model]);
    reconK.set (6, 1, amigaHighpassK[model]);
}

void Converter::forgetTaps() noexcept
{
    // A tag of -1 marks the slot empty, so the next tick at its phase computes the taps and fills
    // it.
    for (auto& t : tapTags)
        t = -1;
}
