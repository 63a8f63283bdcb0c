#pragma once

#include "Controls.h"
#include "EngineSettings.h"
#include "Tick.h"
#include "stages/TapeElectronics.h"
#include "stages/TapeTransport.h"
#include "tables/Tables.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Drives the two tape stages the way the frame does: the tape input ring is written at n,
// then the electronics, then the transport. Controls reach the stages at the next prepare().
struct TapeRig
{
    float fs;
    Controls c = defaultControls();
    std::unique_ptr<TapeElectronics> electronics = std::make_unique<TapeElectronics>();
    std::unique_ptr<TapeTransport> transport = std::make_unique<TapeTransport>();
    std::vector<float> ring = std::vector<float> (hlr::tape::inputRingSize, 0.0f);
    int P = 0;
    int32_t n = 0;
    int32_t cPrev = 0;

    explicit TapeRig (float rate = 48000.0f) : fs (rate)
    {
        hlr::tables::fillTables();
        electronics->setRate (fs);
        transport->setRate (fs);
        electronics->clear();
        transport->clear();
    }

    void prepare()
    {
        electronics->prepareBlock (c);
        transport->prepareBlock (c);
    }

    Tick advanceRing (float in)
    {
        ring[(size_t) (uint32_t (n) & hlr::tape::inputRingMask)] = in;
        return Tick { P, n, cPrev };
    }

    void next()
    {
        P = 1;
        ++n;
        ++cPrev;
    }

    // Electronics alone.
    float stepElectronics (float in)
    {
        const Tick t = advanceRing (in);
        const float y = electronics->process (ring.data(), t);
        next();
        return y;
    }

    // Transport alone, fed x directly, with the given depth target.
    float stepTransport (float x, float in, float depth = 1.0f)
    {
        const Tick t = advanceRing (in);
        const float y = transport->process (x, ring.data(), depth, t);
        next();
        return y;
    }

    // Both stages, as in the frame.
    float stepTape (float in)
    {
        const Tick t = advanceRing (in);
        const float e = electronics->process (ring.data(), t);
        const float y = transport->process (e, ring.data(), electronics->depthTarget(), t);
        next();
        return y;
    }
};

inline std::vector<float> sine (int length, float freq, float amplitude, float fs)
{
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * freq * i / fs);
    return v;
}

// Amplitude of the component at freq over the span [from, to), by correlation.
inline double toneAmplitude (const std::vector<float>& x, float freq, float fs, size_t from, size_t to)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double ph = 2.0 * M_PI * freq * (double) i / fs;
        re += x[i] * std::cos (ph);
        im += x[i] * std::sin (ph);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}
