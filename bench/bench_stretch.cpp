#include "Controls.h"
#include "Tick.h"
#include "stages/Repitch.h"
#include "stages/Stretch.h"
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

Controls stretchDefaults()
{
    Controls c {};
    for (const auto& entry : controlTable)
        c.*(entry.slot) = entry.init;
    return c;
}

// args: rate, Mode (0 Rhythmic, 1 Melodic), Stretch x 100, engaged
void BM_Stretch (benchmark::State& state)
{
    flushDenormals();
    const float fs = float (state.range (0));
    auto stage = std::make_unique<Stretch>();
    stage->setRate (fs);
    stage->clear();
    Controls c = stretchDefaults();
    c.mode = float (state.range (1));
    c.stretch = float (state.range (2)) / 100.0f;
    c.stretchOn = float (state.range (3));
    stage->prepareBlock (c);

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
            out[(size_t) i] = stage->process (in[(size_t) i], 1.0f, Tick { P, n, n });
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

// The three time stages in chain order, all engaged: stretch (Mode per arg, Stretch 2), repitch +7,
// tape stop looping. Their share of the whole chain's per-sample budget.
void BM_TimeStages (benchmark::State& state)
{
    flushDenormals();
    const float fs = float (state.range (0));
    auto stretch = std::make_unique<Stretch>();
    auto repitch = std::make_unique<Repitch>();
    auto tapeStop = std::make_unique<TapeStop>();
    stretch->setRate (fs);
    repitch->setRate (fs);
    tapeStop->setRate (fs);
    stretch->clear();
    repitch->clear();
    tapeStop->clear();
    Controls c = stretchDefaults();
    c.mode = float (state.range (1));
    c.stretch = 2.0f;
    c.stretchOn = 1.0f;
    c.repitch = 7.0f;
    c.loop = 1.0f;

    std::vector<float> in (blockSize), out (blockSize);
    for (int i = 0; i < blockSize; ++i)
        in[(size_t) i] = float ((i * 7919) % 1000) * 0.001f - 0.5f;

    int32_t n = 0;
    int P = 0;
    for (auto _ : state)
    {
        stretch->prepareBlock (c);
        repitch->prepareBlock (c);
        tapeStop->prepareBlock (c);
        for (int i = 0; i < blockSize; ++i)
        {
            const Tick t { P, n, n };
            out[(size_t) i] = tapeStop->process (repitch->process (stretch->process (in[(size_t) i], 1.0f, t), t), t);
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

BENCHMARK (BM_TimeStages)->ArgNames ({ "rate", "mode" })->Args ({ 44100, 0 })->Args ({ 48000, 0 })->Args ({ 48000, 1 })->Args ({ 96000, 1 });

BENCHMARK (BM_Stretch)
    ->ArgNames ({ "rate", "mode", "stretch", "on" })
    ->Args ({ 44100, 0, 200, 1 })
    ->Args ({ 48000, 0, 200, 1 })
    ->Args ({ 96000, 0, 200, 1 })
    ->Args ({ 48000, 1, 200, 1 })
    ->Args ({ 96000, 1, 50, 1 })
    ->Args ({ 48000, 0, 100, 0 });
