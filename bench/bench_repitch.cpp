#include "Controls.h"
#include "Tick.h"
#include "stages/Repitch.h"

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

// args: rate, Repitch in semitones (+ 12), moving (the smoother gliding all the time)
void BM_Repitch (benchmark::State& state)
{
    flushDenormals();
    const float fs = float (state.range (0));
    auto stage = std::make_unique<Repitch>();
    stage->setRate (fs);
    stage->clear();
    Controls c {};
    c.repitch = float (state.range (1) - 12);
    const bool moving = state.range (2) != 0;

    std::vector<float> in (blockSize), out (blockSize);
    for (int i = 0; i < blockSize; ++i)
        in[(size_t) i] = float ((i * 7919) % 1000) * 0.001f - 0.5f;

    int32_t n = 0;
    int P = 0;
    for (auto _ : state)
    {
        if (moving) // alternate the target so the smoothed value never rests and the power is taken every sample
            c.repitch = c.repitch > 0.0f ? -7.0f : 7.0f;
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

BENCHMARK (BM_Repitch)
    ->ArgNames ({ "rate", "st_plus_12", "moving" })
    ->Args ({ 44100, 19, 0 })
    ->Args ({ 48000, 19, 0 })
    ->Args ({ 96000, 19, 0 })
    ->Args ({ 48000, 19, 1 })
    ->Args ({ 48000, 12, 0 });
