// Cost of the whole engine per sample: default settings and every stage engaged, at the common
// host rates, across block sizes, and through a long silence after a loud passage.

#include "BenchSupport.h"
#include "EngineSettings.h"
#include "HLRDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using bench::flushDenormals;
using bench::reportRealtime;

enum Setting { defaults = 0, everything = 1 };

// The tape stop at its default Stop Time, 1/8.
void engage (Controls& c)
{
    engageEveryStage (c);
    c.stopTime = 4.0f;
}

// A drum-like loop: a decaying low tone and a noise burst every 250 ms, near full scale.
std::vector<float> drumLoop (int rate, int seconds)
{
    std::vector<float> v ((size_t) (rate * seconds));
    uint32_t r = 1;
    const int beat = rate / 4;
    for (size_t i = 0; i < v.size(); ++i)
    {
        r = r * 1664525u + 1013904223u;
        const float t = float (int (i) % beat) / float (rate);
        const float noise = float (int32_t (r)) * 4.656613e-10f;
        v[i] = 0.8f * std::exp (-18.0f * t) * std::sin (6.2831853f * 70.0f * t) + 0.3f * std::exp (-60.0f * t) * noise;
    }
    return v;
}

struct Rig
{
    std::unique_ptr<HLRDSP> engine = std::make_unique<HLRDSP>();
    std::vector<float> input, in0, in1, out0, out1;
    size_t pos = 0;
    float level = 1.0f;

    Rig (int rate, Setting setting, int maxBlock)
        : input (drumLoop (rate, 2)), in0 ((size_t) maxBlock), in1 ((size_t) maxBlock), out0 ((size_t) maxBlock), out1 ((size_t) maxBlock)
    {
        engine->init (rate);
        if (setting == everything)
            engage (engine->controls());
    }

    // One host block of the looped input (the same on both channels), or silence.
    void block (int k, bool silent = false)
    {
        for (int i = 0; i < k; ++i)
        {
            const float x = silent ? 0.0f : level * input[pos];
            pos = pos + 1 < input.size() ? pos + 1 : 0;
            in0[(size_t) i] = x;
            in1[(size_t) i] = x;
        }
        float* ins[2] = { in0.data(), in1.data() };
        float* outs[2] = { out0.data(), out1.data() };
        engine->compute (k, ins, outs);
        benchmark::DoNotOptimize (out0[0]);
    }
};

// The fastest of the repetitions: on a shared machine the others carry its load.
double fastest (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }

// One second in, every stage past its warm-up, then one block per iteration.
void timeBlocks (benchmark::State& state, Rig& rig, int rate, int block)
{
    for (int i = 0; i < rate / block; ++i)
        rig.block (block);
    for (auto _ : state)
        rig.block (block);
    reportRealtime (state, int64_t (state.iterations()) * block, rate);
}

// setting (0 defaults, 1 everything engaged), fs; 512-sample blocks.
void BM_Engine (benchmark::State& state)
{
    flushDenormals (true);
    const auto setting = Setting (state.range (0));
    const int rate = int (state.range (1));
    constexpr int block = 512;
    Rig rig (rate, setting, block);
    timeBlocks (state, rig, rate, block);
}

// Default settings at 48 kHz with the loop turned down by level_db: quiet passages keep the tape's
// field near zero, where the magnetisation takes its other branch about as often as not.
void BM_EngineQuiet (benchmark::State& state)
{
    flushDenormals (true);
    constexpr int rate = 48000, block = 512;
    Rig rig (rate, defaults, block);
    rig.level = std::pow (10.0f, float (state.range (0)) / 20.0f);
    timeBlocks (state, rig, rate, block);
}

// The compiled copies of the chunk loop at 48 kHz: baseline x86-64 (0), AVX2 (1) or AVX-512 (2),
// with default settings or every stage engaged. The engine picks the widest the processor has.
void BM_EngineKernel (benchmark::State& state)
{
    flushDenormals (true);
    const auto kernel = HLRDSP::Kernel (state.range (0));
    if (! HLRDSP::kernelAvailable (kernel))
    {
        state.SkipWithError ("this processor lacks the instructions");
        return;
    }
    constexpr int rate = 48000, block = 512;
    Rig rig (rate, Setting (state.range (1)), block);
    rig.engine->selectKernel (kernel);
    timeBlocks (state, rig, rate, block);
}

// Everything engaged at 48 kHz, by host block size: the cost per sample should not depend on it.
void BM_EngineBlockSize (benchmark::State& state)
{
    flushDenormals (true);
    const int block = int (state.range (0));
    constexpr int rate = 48000;
    Rig rig (rate, everything, block);
    for (int i = 0; i < rate; i += block)
        rig.block (block);
    // Whole calls of about 4096 samples per iteration, so small blocks are timed over as many samples.
    const int calls = std::max (1, 4096 / block);
    for (auto _ : state)
        for (int j = 0; j < calls; ++j)
            rig.block (block);
    reportRealtime (state, int64_t (state.iterations()) * calls * block, rate);
}

// 60 s of silence (silent = 1) or of the loud loop (silent = 0) after 2 s of the loud loop, with or
// without flush-to-zero: a silence that decays through denormals would cost far more per sample.
void BM_EngineAfterLoud (benchmark::State& state)
{
    const bool silent = state.range (0) != 0;
    const bool ftz = state.range (1) != 0;
    flushDenormals (ftz);
    constexpr int rate = 48000, block = 512, seconds = 60;
    Rig rig (rate, everything, block);
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.engine->init (rate);
        engage (rig.engine->controls());
        rig.pos = 0;
        for (int i = 0; i < 2 * rate; i += block)
            rig.block (block);
        state.ResumeTiming();
        for (int i = 0; i < seconds * rate; i += block)
            rig.block (block, silent);
    }
    flushDenormals (true);
    reportRealtime (state, int64_t (state.iterations()) * (seconds * rate / block) * block, rate);
}
} // namespace

BENCHMARK (BM_Engine)
    ->ArgNames ({ "all", "fs" })
    ->Args ({ 0, 44100 })->Args ({ 0, 48000 })->Args ({ 0, 96000 })
    ->Args ({ 1, 44100 })->Args ({ 1, 48000 })->Args ({ 1, 96000 })
    ->ComputeStatistics ("min", fastest);
BENCHMARK (BM_EngineQuiet)->ArgName ("level_db")->Arg (-60)->Arg (-40)->Arg (-20)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_EngineKernel)
    ->ArgNames ({ "kernel", "all" })
    ->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 2, 1 })
    ->ComputeStatistics ("min", fastest);
BENCHMARK (BM_EngineBlockSize)->ArgName ("block")->RangeMultiplier (2)->Range (32, 4096)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_EngineAfterLoud)
    ->ArgNames ({ "silent", "ftz" })
    ->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 0 })->Args ({ 1, 0 })
    ->Iterations (1)->Unit (benchmark::kMillisecond);
