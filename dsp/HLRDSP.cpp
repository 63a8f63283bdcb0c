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

    // Controls are constant for the whole call.
    const Controls c = ctl;
    converter.prepareBlock (c);
    stretch.prepareBlock (c);
    repitch.prepareBlock (c);
    tapeElectronics.prepareBlock (c);
    tapeTransport.prepareBlock (c);
    tapeStop.prepareBlock (c);

    int P = firstSampleDone;
    int32_t n = sampleCounter;
    int32_t cPrev = runCounter;

    for (int i = 0; i < count; ++i)
    {
        const Tick t { P, n, cPrev };

        const float gIn = hlr::dbToGain (inputGainSmoother.step (c.inputGain, P));
        const float gOut = hlr::dbToGain (outputGainSmoother.step (c.outputGain, P));
        const float volume = volumeSmoother.step (c.volume, P);
        const float mute = muteSmoother.step (c.mute, P);

        const float e = converter.process (hlr::finiteOrZero (in0[i]) + hlr::finiteOrZero (in1[i]), gIn, t);
        const float stretched = stretch.process (e, gOut, t);
        tapeRing[n & (tapeRingSize - 1)] = repitch.process (stretched, t);
        const float electronics = tapeElectronics.process (tapeRing, t);
        const float tape = tapeTransport.process (electronics, tapeRing, tapeElectronics.depthTarget(), t);
        const float stopped = tapeStop.process (tape, t);

        const float out = hlr::safetyClamp ((1.0f - mute) * (volume * stopped));
        out0[i] = out;
        out1[i] = out;

        P = 1;
        n = int32_t (uint32_t (n) + 1u); // a ring index: wraps
        cPrev += cPrev < INT32_MAX ? 1 : 0; // counts the warm-ups: must never wrap back into them
    }

    firstSampleDone = P;
    sampleCounter = n;
    runCounter = cPrev;
}
