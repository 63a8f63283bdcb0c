#pragma once

// The engine's chain written plainly: one sample at a time, every stage in turn as the signal
// flows, each with its own per-sample step. The engine runs the same steps interleaved over chunks
// for speed; whatever it does, it must give these bits.
#include "HLRDSP.h"

#include <cstdint>
#include <cstring>

struct ReferenceChain
{
    Converter converter;
    Stretch stretch;
    Repitch repitch;
    TapeElectronics electronics;
    TapeTransport transport;
    TapeStop tapeStop;
    Smoother inputGain, outputGain, volume, mute;
    float tapeRing[HLRDSP::tapeRingSize];
    Tick next;

    void init (int rate)
    {
        hlr::tables::fillTables();
        const float fs = hlr::workingRate (rate);
        converter.setRate (fs);
        stretch.setRate (fs);
        repitch.setRate (fs);
        electronics.setRate (fs);
        transport.setRate (fs);
        tapeStop.setRate (fs);
        converter.clear();
        stretch.clear();
        repitch.clear();
        electronics.clear();
        transport.clear();
        tapeStop.clear();
        inputGain.clear();
        outputGain.clear();
        volume.clear();
        mute.clear();
        std::memset (tapeRing, 0, sizeof (tapeRing));
        next = Tick { 0, 0, 0 };
    }

    // One host call: the controls hold for all of it, as in the engine.
    void compute (const Controls& c, int count, const float* in0, const float* in1, float* out0, float* out1)
    {
        const hlr::NoDenormals noDenormals;
        converter.prepareBlock (c);
        stretch.prepareBlock (c);
        repitch.prepareBlock (c);
        electronics.prepareBlock (c);
        transport.prepareBlock (c, electronics.depthTarget());
        tapeStop.prepareBlock (c);

        for (int i = 0; i < count; ++i)
        {
            const Tick t = next;
            const float sum = hlr::finiteOrZero (in0[i]) + hlr::finiteOrZero (in1[i]);
            const float gIn = hlr::dbToGain (inputGain.step (c.inputGain, t.P));
            const float gOut = hlr::dbToGain (outputGain.step (c.outputGain, t.P));

            const float converted = converter.process (sum, gIn, t);
            const float stretched = stretch.process (converted, gOut, t);
            tapeRing[t.n & hlr::tape::inputRingMask] = repitch.process (stretched, t);
            const float recorded = electronics.process (tapeRing, t);
            const float played = transport.process (recorded, tapeRing, electronics.depthTarget(), t);
            const float stopped = tapeStop.process (played, t);

            const float v = volume.step (c.volume, t.P);
            const float m = mute.step (c.mute, t.P);
            out0[i] = out1[i] = hlr::safetyClamp ((1.0f - m) * (v * stopped));

            next = Tick { 1, int32_t (uint32_t (t.n) + 1u), t.cPrev == INT32_MAX ? INT32_MAX : t.cPrev + 1 };
        }
    }
};
