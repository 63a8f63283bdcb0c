#pragma once

// What the benches share: the processor's floating-point mode, the counters every bench reports,
// and the block driver of the single-stage benches.
#include "Tick.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace bench
{
constexpr int blockSize = 512;

// The processor runs the engine with flush-to-zero and denormals-are-zero; so does the bench.
inline void flushDenormals (bool on = true)
{
#if defined(__SSE__)
    const unsigned bits = 0x8040;
    _mm_setcsr (on ? (_mm_getcsr() | bits) : (_mm_getcsr() & ~bits));
#else
    (void) on;
#endif
}

inline void reportPerSample (benchmark::State& state, int64_t samples)
{
    state.SetItemsProcessed (samples);
    // Seconds per sample, shown with an SI prefix (95n = 95 ns).
    state.counters["per_sample"] = benchmark::Counter (double (samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Also how many times faster than real time at the given rate.
inline void reportRealtime (benchmark::State& state, int64_t samples, double rate)
{
    reportPerSample (state, samples);
    state.counters["x_realtime"] = benchmark::Counter (double (samples) / rate, benchmark::Counter::kIsRate);
}

// A stage on the heap (some hold seconds of buffer), at the rate and cleared.
template <typename Stage>
std::unique_ptr<Stage> makeStage (float fs)
{
    auto stage = std::make_unique<Stage>();
    stage->setRate (fs);
    stage->clear();
    return stage;
}

// Times blocks of a fixed input through prepare() per block and process (x, tick) per sample, with
// P, n and the run counter advancing as in the frame.
template <typename Prepare, typename Process>
void runBlocks (benchmark::State& state, Prepare&& prepare, Process&& process)
{
    std::vector<float> in (blockSize), out (blockSize);
    for (int i = 0; i < blockSize; ++i)
        in[(size_t) i] = float ((i * 7919) % 1000) * 0.001f - 0.5f;

    int32_t n = 0;
    int P = 0;
    for (auto _ : state)
    {
        prepare();
        for (int i = 0; i < blockSize; ++i)
        {
            out[(size_t) i] = process (in[(size_t) i], Tick { P, n, n });
            P = 1;
            ++n;
        }
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state, int64_t (state.iterations()) * blockSize);
}
} // namespace bench
