#include "HLRDSP.h"

#include "Rate.h"
#include "tables/Tables.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// Three copies of the chunk loop where the compiler can make them (GCC and clang on x86-64);
// elsewhere every name is the one plain copy. The AVX-512 copy keeps to 256-bit vectors where GCC
// would choose (clang does not take that setting in the attribute, and already prefers them).
#if defined(__x86_64__) && defined(__GNUC__)
 #define HLR_KERNEL_DISPATCH 1
 #define HLR_BASELINE_KERNEL __attribute__ ((flatten))
 #define HLR_AVX2_KERNEL __attribute__ ((target ("avx2"), flatten))
 #if defined(__clang__)
  #define HLR_AVX512_KERNEL __attribute__ ((target ("avx2,avx512f,avx512vl,avx512dq,avx512bw"), flatten))
 #else
  #define HLR_AVX512_KERNEL __attribute__ ((target ("avx2,avx512f,avx512vl,avx512dq,avx512bw,prefer-vector-width=256"), flatten))
 #endif
#else
 #define HLR_KERNEL_DISPATCH 0
 #define HLR_BASELINE_KERNEL
 #define HLR_AVX2_KERNEL
 #define HLR_AVX512_KERNEL
#endif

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
    selectKernel (kernelAvailable (Kernel::avx512) ? Kernel::avx512 : kernelAvailable (Kernel::avx2) ? Kernel::avx2 : Kernel::baseline);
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
    ui->openVerticalBox (controlGroup);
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
    tapeTransport.prepareBlock (c, tapeElectronics.depthTarget());
    tapeStop.prepareBlock (c);

    for (int done = 0; done < count; done += chunkSize)
    {
        const int k = std::min (chunkSize, count - done);
        switch (kernel)
        {
            case Kernel::avx512: computeChunkAvx512 (c, k, in0 + done, in1 + done, out0 + done, out1 + done); break;
            case Kernel::avx2:   computeChunkAvx2 (c, k, in0 + done, in1 + done, out0 + done, out1 + done); break;
            case Kernel::baseline:
            default:             computeChunkBaseline (c, k, in0 + done, in1 + done, out0 + done, out1 + done); break;
        }
    }
}

// The chunk loop compiled three times, everything it calls inlined into each copy: for the
// baseline x86-64, with AVX2 (three-operand forms, wider lanes) and with AVX-512 (the same, and 32
// vector registers instead of 16, so the loop's state stays in registers). None allows fused
// multiply-adds, and IEEE arithmetic is the same in every instruction set, so all give the same
// bits; the engine picks the widest the processor has when it starts.
HLR_BASELINE_KERNEL void HLRDSP::computeChunkBaseline (const Controls& c, int k, const float* in0, const float* in1,
                                                      float* out0, float* out1)
{
    computeChunk (c, k, in0, in1, out0, out1);
}

HLR_AVX2_KERNEL void HLRDSP::computeChunkAvx2 (const Controls& c, int k, const float* in0, const float* in1,
                                              float* out0, float* out1)
{
    computeChunk (c, k, in0, in1, out0, out1);
}

HLR_AVX512_KERNEL void HLRDSP::computeChunkAvx512 (const Controls& c, int k, const float* in0, const float* in1,
                                                  float* out0, float* out1)
{
    computeChunk (c, k, in0, in1, out0, out1);
}

bool HLRDSP::kernelAvailable (Kernel k) noexcept
{
    if (k == Kernel::baseline)
        return true;
#if HLR_KERNEL_DISPATCH
    __builtin_cpu_init();
    if (k == Kernel::avx2)
        return __builtin_cpu_supports ("avx2");
    return k == Kernel::avx512 && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("avx512f")
        && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
#else
    return false;
#endif
}

void HLRDSP::selectKernel (Kernel k) noexcept
{
    kernel = kernelAvailable (k) ? k : Kernel::baseline;
}

// f of the smoothed control for the k samples of a chunk, into v.
template <typename F>
static inline __attribute__ ((always_inline)) void smooth (Smoother& smoother, float x, int P0, int k, float* v, F&& f) noexcept
{
    if (smoother.resting (x))
    {
        const float y = f (x);
        for (int i = 0; i < k; ++i)
            v[i] = y;
        return;
    }
    for (int i = 0; i < k; ++i)
        v[i] = f (smoother.step (x, i == 0 ? P0 : 1));
}

// A short run of samples, each stage's state carried from sample to sample exactly as in a
// sample-by-sample pass: no stage reads another's result of a later sample (the electronics read
// the tape ring one sample back, the transport twenty). The magnetisation, four slopes in series
// per sample, is the longest chain; the steps of the other stages are scheduled around it so the
// processor runs them while it waits, and what does not fit there runs in short loops after it.
inline __attribute__ ((always_inline)) void HLRDSP::computeChunk (const Controls& c, int k, const float* in0, const float* in1, float* out0, float* out1)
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
    float* gIn = chunkGain;
    float* gOut = chunkGainOut;
    for (int i = 0; i < k; ++i)
        a[i] = hlr::finiteOrZero (in0[i]) + hlr::finiteOrZero (in1[i]);
    // Settled smoothers give their control's value; the gain of a settled value is cached.
    smooth (inputGainSmoother, c.inputGain, P0, k, gIn, inputGain);
    smooth (outputGainSmoother, c.outputGain, P0, k, gOut, outputGain);

    // Software pipeline: iteration j records sample j on tape (the magnetisation's four slopes,
    // each waiting on the one before) and, between the slopes, runs every step of the stages before
    // it on samples whose inputs earlier iterations made, so no step waits on another of the same
    // iteration: the converter's four steps from five samples ahead down to two, the stretch one
    // ahead, the repitch on sample j itself (the recording of j + 1 reads it), and the playback
    // input and an equaliser step one behind. Every step still sees its samples in order.
    const Tick t0 = tick (0);
    const uint32_t nu = uint32_t (n0);
    float* p = chunkConverterIn;
    float* cv = chunkConverterOut;
    float* e = chunkConverted;
    float* st = chunkStretched;
    float* pl = chunkPlayed;
    hlr::tape::Magnetiser m = tapeElectronics.startRecording();
    tapeElectronics.startPlayback();
    // The input step runs `lead` samples ahead of the tape's record step, each step between one
    // behind the step before it. From j = 1 to k - lead - 1 every step has its sample: that copy of
    // an iteration drops the checks, which cost the loop measurably when it ran them every time;
    // the others fill and drain.
    constexpr int lead = 5;
    const auto iteration = [&] (int j, auto inside) __attribute__ ((always_inline)) {
        constexpr bool all = decltype (inside)::value;
        const bool rec = all || j >= 0;
        if (rec)
        {
            chunkDepth[j] = tapeElectronics.recordInputs (tapeRing, t0, j, m);
            m.slope1();
        }
        if (const int i = j + lead; all || i < k)
            p[i] = converter.inputStage (a[i], gIn[i], nu + uint32_t (i));
        if (const int i = j + lead - 1; all || (i >= 0 && i < k))
            converter.antiAlias (p[i], nu + uint32_t (i));
        if (rec)
            m.slope2();
        if (const int i = j + lead - 2; all || (i >= 0 && i < k))
            cv[i] = converter.convert (nu + uint32_t (i));
        if (const int i = j + lead - 3; all || (i >= 0 && i < k))
            e[i] = converter.reconstruct (cv[i], nu + uint32_t (i));
        if (rec)
            m.slope3();
        if (const int i = j + lead - 4; all || (i >= 0 && i < k))
            st[i] = stretch.process (e[i], gOut[i], tick (i));
        if (rec)
        {
            const Tick t = tick (j);
            tapeRing[t.n & hlr::tape::inputRingMask] = repitch.process (st[j], t);
            m.slope4();
            tapeElectronics.recordOutputs (t0, j, m);
        }
        if (const int i = j - 1; all || i >= 0)
        {
            pl[i] = tapeElectronics.playInput (t0, i);
            tapeElectronics.equalise (i, pl);
        }
    };
    int j = -lead;
    for (; j < std::min (1, k - lead); ++j)
        iteration (j, std::false_type {});
    for (; j < k - lead; ++j)
        iteration (j, std::true_type {});
    for (; j < k; ++j)
        iteration (j, std::false_type {});
    tapeElectronics.stopRecording (m);
    converter.converted = cv[k - 1];
    converter.output = e[k - 1];
    pl[k - 1] = tapeElectronics.playInput (t0, k - 1);
    tapeElectronics.equalise (k - 1, pl);
    tapeElectronics.finishPlayback (k, pl);
    // Three loops rather than one: shorter iterations overlap better.
    for (int i = 0; i < k; ++i)
        a[i] = tapeTransport.record (pl[i], chunkDepth[i], tick (i));
    for (int i = 0; i < k; ++i)
        a[i] = tapeTransport.play (a[i], tapeRing, tick (i));
    for (int i = 0; i < k; ++i)
        a[i] = tapeStop.process (a[i], tick (i));
    float* volume = chunkGain;
    float* mute = chunkGainOut;
    smooth (volumeSmoother, c.volume, P0, k, volume, [] (float v) { return v; });
    smooth (muteSmoother, c.mute, P0, k, mute, [] (float v) { return v; });
    for (int i = 0; i < k; ++i)
    {
        const float out = hlr::safetyClamp ((1.0f - mute[i]) * (volume[i] * a[i]));
        out0[i] = out;
        out1[i] = out;
    }

    firstSampleDone = 1;
    sampleCounter = int32_t (uint32_t (n0) + uint32_t (k));
    runCounter = c0 > INT32_MAX - k ? INT32_MAX : c0 + k;
}
