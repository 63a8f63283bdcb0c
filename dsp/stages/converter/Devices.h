#pragma once

#include "../../Controls.h"
#include "../../FastMath.h"

#include <cmath>

// The sampler devices: what each asks of the shared converter (rate, word length, drive) and the
// input stage's drive.
namespace hlr::converter
{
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
    float rate = 48000.0f;         // the converter ticks at this rate (Hz)
    float codesPerUnit = 32768.0f; // word scale: quantiser codes per unit of signal
    float driveGain = 1.0f;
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
            d.rate = d.halfRate ? 22050.0f : 44100.0f;
            d.codesPerUnit = 32768.0f; d.driveGain = 0.8f; d.drive = true;
            break;
        case s900:     d.rate = 40000.0f; d.codesPerUnit = 2048.0f; d.driveGain = 3.2f; d.drive = true; break;
        case s950Hi:   d.rate = 48000.0f; d.codesPerUnit = 2048.0f; d.driveGain = 2.2f; d.drive = true; break;
        case s950LoFi: d.rate = 22050.0f; d.codesPerUnit = 2048.0f; d.driveGain = 2.2f; d.drive = true; break;
        case s612:     d.rate = 32000.0f; d.codesPerUnit = 2048.0f; d.driveGain = 2.2f; d.drive = true; break;
        case amiga:
        case amigaLed: d.rate = amigaRate (c.amigaRate, c.amigaClock); d.codesPerUnit = 128.0f; break;
        case amiga14:  d.rate = amigaRate (c.amigaRate, c.amigaClock); d.codesPerUnit = 8192.0f; break;
        default:       d.rate = fs; break;
    }
    return d;
}

// Input stage: soft clip with a small even-order term that grows with the drive.
inline float drive (float x, float driveGain) noexcept
{
    return tanhFloat (0.5f * x * driveGain) / driveGain + 0.0079545453f * driveGain * (x * x);
}

} // namespace hlr::converter
