// The engine under host block patterns: the output depends on the samples and the control values,
// never on how the host cuts the stream into calls.
#include "EngineHarness.h"
#include "EngineSettings.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
// Feeds the same stream in calls whose lengths cycle through `sizes`; returns both outputs.
std::vector<float> runInCalls (int rate, const std::function<void (Controls&)>& setting, const std::vector<float>& in0,
                               const std::vector<float>& in1, const std::vector<int>& sizes)
{
    EngineHarness h (rate);
    setting (h.controls());
    std::vector<float> a (in0), b (in1), o0 (in0.size()), o1 (in0.size());
    size_t pos = 0;
    for (size_t call = 0; pos < in0.size(); ++call)
    {
        const int k = std::min (sizes[call % sizes.size()], int (in0.size() - pos));
        float* ins[2] = { a.data() + pos, b.data() + pos };
        float* outs[2] = { o0.data() + pos, o1.data() + pos };
        h.engine->compute (k, ins, outs);
        pos += (size_t) k;
    }
    o0.insert (o0.end(), o1.begin(), o1.end());
    return o0;
}

size_t firstDifference (const std::vector<float>& x, const std::vector<float>& y)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::memcmp (&x[i], &y[i], sizeof (float)) != 0)
            return i;
    return x.size();
}

void everyStage (Controls& c)
{
    engageEveryStage (c);
    c.stopTime = 1.0f; // a stop and a resume every 1/16 at 120 BPM: many ramps in a second
}

void amigaRhythmic (Controls& c)
{
    c.device = 7.0f;
    c.amigaRate = 1.0f;
    c.stretchOn = 1.0f;
    c.stretch = 0.5f;
    c.repitch = -7.0f;
    c.tapeMachine = 11.0f;
    c.tapeVariant = 1.0f;
    c.tapeBias = 0.2f;
    c.inputGain = 12.0f;
    c.tapeStop = 1.0f;
    c.stopTime = 0.0f;
}

void loFi (Controls& c)
{
    c.device = 4.0f;
    c.tapeMachine = 10.0f;
    c.wowFlutter = 1.0f;
    c.outputGain = -6.0f;
}

// Every test here runs the engine under each of these.
struct Case
{
    const char* name;
    int rate;
    std::function<void (Controls&)> setting;
};
const Case cases[] = {
    { "defaults", 48000, [] (Controls&) {} },
    { "every stage engaged", 48000, everyStage },
    { "Amiga LED, rhythmic stretch, held stop", 44100, amigaRhythmic },
    { "S950 lo-fi, full wow", 96000, loFi },
};
} // namespace

TEST (Realtime, OutputIsBitIdenticalForEveryHostBlockPattern)
{
    // Sample by sample is the reference; then odd and common host sizes, the engine's own chunk and
    // its neighbours, and a host that changes its block size on every call.
    const std::vector<std::vector<int>> patterns = { { 17 }, { 512 }, { 4096 }, { 63, 64, 65, 1, 128, 4096, 3, 1000, 255, 256, 257 } };
    for (const auto& k : cases)
    {
        const int n = k.rate; // one second
        const auto in0 = drums (n, k.rate, 1), in1 = drums (n, k.rate, 7);
        const auto reference = runInCalls (k.rate, k.setting, in0, in1, { 1 });
        for (const auto& sizes : patterns)
        {
            const auto out = runInCalls (k.rate, k.setting, in0, in1, sizes);
            EXPECT_EQ (firstDifference (reference, out), out.size()) << k.name << ", first block size " << sizes[0];
        }
    }
}

TEST (Realtime, EveryKernelGivesTheSameBits)
{
    std::vector<HLRDSP::Kernel> kernels;
    for (auto kernel : { HLRDSP::Kernel::baseline, HLRDSP::Kernel::avx2, HLRDSP::Kernel::avx512 })
        if (HLRDSP::kernelAvailable (kernel))
            kernels.push_back (kernel);
    if (kernels.size() < 2)
        GTEST_SKIP() << "no AVX2 on this processor: only the baseline kernel runs";
    // Every compiled copy of the chunk loop this processor runs, over the same stream, in the same
    // calls, with the controls moving half way (smoothers gliding, a machine change, a tape stop).
    for (const auto& k : cases)
    {
        const int n = k.rate;
        const auto in0 = drums (n, k.rate, 3), in1 = drums (n, k.rate, 9);
        std::vector<std::vector<float>> out (kernels.size());
        for (size_t path = 0; path < kernels.size(); ++path)
        {
            EngineHarness h (k.rate);
            h.engine->selectKernel (kernels[path]);
            ASSERT_EQ (h.engine->selectedKernel(), kernels[path]);
            k.setting (h.controls());
            const auto first = h.run (std::vector<float> (in0.begin(), in0.begin() + n / 2),
                                      std::vector<float> (in1.begin(), in1.begin() + n / 2), 333);
            Controls& c = h.controls();
            c.tapeMachine = float ((int (c.tapeMachine) + 5) % 12);
            c.tapeDrive = 1.0f - c.tapeDrive;
            c.inputGain += 6.0f;
            c.repitch -= 3.0f;
            c.tapeStop = 1.0f;
            const auto second = h.run (std::vector<float> (in0.begin() + n / 2, in0.end()),
                                       std::vector<float> (in1.begin() + n / 2, in1.end()), 512);
            out[path] = first;
            out[path].insert (out[path].end(), second.begin(), second.end());
        }
        for (size_t path = 1; path < kernels.size(); ++path)
            EXPECT_EQ (firstDifference (out[0], out[path]), out[0].size()) << k.name << ", kernel " << int (kernels[path]);
    }
}

TEST (Realtime, DenormalsAreFlushedInsideTheEngineAndTheHostsModeIsKept)
{
#if defined(__SSE__)
    // A host that leaves flush-to-zero off: inside the engine denormals still count as zero (a
    // decaying recursion never crawls through them), and the host gets its own mode back.
    const unsigned original = _mm_getcsr();
    const unsigned hostMode = original & ~0x8040u;
    _mm_setcsr (hostMode);
    EngineHarness tiny (48000), zero (48000);
    everyStage (tiny.controls());
    everyStage (zero.controls());
    const auto outTiny = tiny.run (std::vector<float> (4096, 1.0e-39f), std::vector<float> (4096, -3.0e-40f), 256);
    EXPECT_EQ (_mm_getcsr(), hostMode);
    const auto outZero = zero.runSilence (4096);
    EXPECT_EQ (firstDifference (outTiny, outZero), outZero.size());
    _mm_setcsr (original);
#else
    GTEST_SKIP() << "no SSE control register";
#endif
}
