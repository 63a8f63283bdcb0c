#include "Controls.h"
#include "Tick.h"
#include "stages/TapeStop.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
constexpr int blockSize = 512;

// The processor runs the engine with flush-to-zero and denormals-are-zero; so does the bench.
void flushDenormals()
{
#if defined(__SSE__)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

// args: rate, Loop (stopping and resuming all the time), Stop Time entry
void BM_TapeStop (benchmark::State& state)
{
    flushDenormals();
    const float fs = float (state.range (0));
    auto stage = std::make_unique<TapeStop>();
    stage->setRate (fs);
    stage->clear();
    Controls c {};
    c.bpm = 120.0f;
    c.stopCurve = 0.5f;
    c.loop = float (state.range (1));
    c.stopTime = float (state.range (2));

    std::vector<float> in (blockSize), out (blockSize);
    for (int i = 0; i < blockSize; ++i)
        in[(size_t) i] = float ((i * 7919) % 1000) * 0.001f - 0.5f;

    int32_t n = 0;
    int P = 0;
    for (auto _ : state)
    {
        stage->prepareBlock (c);
        for (int i = 0; i < blockSize; ++i)
        {
            out[(size_t) i] = stage->process (in[(size_t) i], Tick { P, n, n });
            P = 1;
            ++n;
        }
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    const double samples = double (state.iterations()) * blockSize;
    state.SetItemsProcessed (int64_t (samples));
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_TapeStop)
    ->ArgNames ({ "rate", "loop", "stop_time" })
    ->Args ({ 44100, 1, 4 })
    ->Args ({ 48000, 1, 4 })
    ->Args ({ 96000, 1, 4 })
    ->Args ({ 48000, 1, 0 })
    ->Args ({ 48000, 0, 4 });
