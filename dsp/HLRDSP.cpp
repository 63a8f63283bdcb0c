#include "HLRDSP.h"

#include "Rate.h"
#include "tables/Tables.h"

#include <algorithm>
#include <cstring>

void HLRDSP::classInit (int)
{
    hlr::tables::fillTables();
}

void HLRDSP::init (int rate)
{
    classInit (rate);
    instanceInit (rate);
}

void HLRDSP::instanceInit (int rate)
{
    instanceConstants (rate);
    instanceResetUserInterface();
    instanceClear();
}

void HLRDSP::instanceConstants (int rate)
{
    sampleRate = rate;
    fs = hlr::workingRate (rate);
    converter.setRate (fs);
    stretch.setRate (fs);
    repitch.setRate (fs);
    tapeElectronics.setRate (fs);
    tapeTransport.setRate (fs);
    tapeStop.setRate (fs);
}

void HLRDSP::instanceResetUserInterface()
{
    for (const auto& spec : controlTable)
        ctl.*(spec.slot) = spec.init;
}

void HLRDSP::instanceClear()
{
    firstSampleDone = 0;
    sampleCounter = 0;
    runCounter = 0;
    inputGainSmoother.clear();
    outputGainSmoother.clear();
    volumeSmoother.clear();
    muteSmoother.clear();
    inputGain.clear();
    outputGain.clear();
    std::memset (tapeRing, 0, sizeof (tapeRing));
    converter.clear();
    stretch.clear();
    repitch.clear();
    tapeElectronics.clear();
    tapeTransport.clear();
    tapeStop.clear();
}

dsp* HLRDSP::clone()
{
    return new HLRDSP (*this);
}

void HLRDSP::buildUserInterface (UI* ui)
{
    ui->openVerticalBox ("HollowmereLoopReviver");
    for (const auto& spec : controlTable)
    {
        float* zone = &(ctl.*(spec.slot));
        for (const auto& d : spec.declarations)
            if (d.key != nullptr)
                ui->declare (zone, d.key, d.value);

        switch (spec.kind)
        {
            case ControlKind::button:           ui->addButton (spec.label, zone); break;
            case ControlKind::checkButton:      ui->addCheckButton (spec.label, zone); break;
            case ControlKind::horizontalSlider: ui->addHorizontalSlider (spec.label, zone, spec.init, spec.min, spec.max, spec.step); break;
            case ControlKind::numEntry:         ui->addNumEntry (spec.label, zone, spec.init, spec.min, spec.max, spec.step); break;
        }
    }
    ui->closeBox();
}

void HLRDSP::metadata (Meta* m)
{
    // Ascending key order.
    m->declare ("basics.lib/name", "Orchard Signal Works Basic Element Library");
    m->declare ("basics.lib/version", "1.21.0");
    m->declare ("compile_options", "-lang cpp -ct 1 -es 1 -mcd 16 -mdd 1024 -mdy 33 -single -ftz 0 -cn HLRDSP");
    m->declare ("delays.lib/name", "Orchard Signal Works Delay Library");
    m->declare ("delays.lib/version", "1.1.0");
    m->declare ("filename", "HollowmereLoopReviver.dsp");
    m->declare ("filters.lib/lowpass:author", "Orchard Signal Works");
    m->declare ("filters.lib/lowpass:license", "MIT-style STK-4.3 license");
    m->declare ("filters.lib/name", "Orchard Signal Works Filters Library");
    m->declare ("filters.lib/version", "1.7.1");
    m->declare ("maths.lib/name", "Orchard Signal Works Math Library");
    m->declare ("maths.lib/version", "2.8.1");
    m->declare ("name", "HollowmereLoopReviver");
    m->declare ("noises.lib/name", "Orchard Signal Works Noise Generator Library");
    m->declare ("noises.lib/version", "1.4.1");
    m->declare ("oscillators.lib/name", "Orchard Signal Works Oscillator Library");
    m->declare ("oscillators.lib/version", "1.6.0");
    m->declare ("platform.lib/name", "Generic Platform Library");
    m->declare ("platform.lib/version", "1.3.0");
    m->declare ("signals.lib/name", "Orchard Signal Works Signal Library");
    m->declare ("signals.lib/version", "1.6.0");
}

void HLRDSP::compute (int count, float** inputs, float** outputs)
{
    if (count < 1)
        return;

    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];

    const hlr::NoDenormals noDenormals;

    // Controls are constant for the whole call.
    const Controls c = ctl;
    converter.prepareBlock (c);
    stretch.prepareBlock (c);
    repitch.prepareBlock (c);
    tapeElectronics.prepareBlock (c);
    tapeTransport.prepareBlock (c);
    tapeStop.prepareBlock (c);

    for (int done = 0; done < count; done += chunkSize)
        computeChunk (c, std::min (chunkSize, count - done), in0 + done, in1 + done, out0 + done, out1 + done);
}

// One stage at a time over a short run of samples, each stage's state carried from sample to sample
// exactly as in a sample-by-sample pass: no stage reads another's result of a later sample (the
// electronics read the tape ring one sample back, the transport twenty). A loop per stage keeps
// its state in registers and lets the processor overlap consecutive samples of one stage, where a
// single pass would wait on every stage's dependency chain in turn.
void HLRDSP::computeChunk (const Controls& c, int k, const float* in0, const float* in1, float* out0, float* out1)
{
    const int P0 = firstSampleDone;
    const int32_t n0 = sampleCounter;
    const int32_t c0 = runCounter;
    // The frame values of sample i of the chunk: the first-sample flag only on the very first one,
    // the ring counter wrapping, the run counter saturating (it counts the warm-ups).
    const auto tick = [P0, n0, c0] (int i) noexcept {
        return Tick { i == 0 ? P0 : 1, int32_t (uint32_t (n0) + uint32_t (i)), c0 > INT32_MAX - i ? INT32_MAX : c0 + i };
    };

    float* a = chunkSignal;
    float* g = chunkGain;
    for (int i = 0; i < k; ++i)
    {
        g[i] = inputGain (inputGainSmoother.step (c.inputGain, tick (i).P));
        a[i] = hlr::finiteOrZero (in0[i]) + hlr::finiteOrZero (in1[i]);
    }
    converter.processChunk (a, g, tick (0), k, a);
    for (int i = 0; i < k; ++i)
    {
        const Tick t = tick (i);
        const float gOut = outputGain (outputGainSmoother.step (c.outputGain, t.P));
        a[i] = stretch.process (a[i], gOut, t);
    }
    for (int i = 0; i < k; ++i)
    {
        const Tick t = tick (i);
        tapeRing[t.n & (tapeRingSize - 1)] = repitch.process (a[i], t);
    }
    // The latch may move within the chunk: the depth target comes per sample.
    tapeElectronics.processChunk (tapeRing, tick (0), k, a, chunkDepth);
    for (int i = 0; i < k; ++i)
    {
        const Tick t = tick (i);
        a[i] = tapeStop.process (tapeTransport.process (a[i], tapeRing, chunkDepth[i], t), t);
    }
    for (int i = 0; i < k; ++i)
    {
        const int P = tick (i).P;
        const float volume = volumeSmoother.step (c.volume, P);
        const float mute = muteSmoother.step (c.mute, P);
        const float out = hlr::safetyClamp ((1.0f - mute) * (volume * a[i]));
        out0[i] = out;
        out1[i] = out;
    }

    firstSampleDone = 1;
    sampleCounter = int32_t (uint32_t (n0) + uint32_t (k));
    runCounter = c0 > INT32_MAX - k ? INT32_MAX : c0 + k;
}
