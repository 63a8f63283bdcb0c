#include "Controls.h"
#include "Tick.h"
#include "stages/Stretch.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;

Controls stretchDefaults()
{
    Controls c {};
    for (const auto& spec : controlTable)
        c.*(spec.slot) = spec.init;
    return c;
}

// args: rate, Mode (0 Rhythmic, 1 Melodic), Stretch x 100, engaged
void BM_Stretch (benchmark::State& state)
{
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
    state.counters["ns_per_sample"] = benchmark::Counter (samples / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_Stretch)
    ->ArgNames ({ "rate", "mode", "stretch", "on" })
    ->Args ({ 44100, 0, 200, 1 })
    ->Args ({ 48000, 0, 200, 1 })
    ->Args ({ 96000, 0, 200, 1 })
    ->Args ({ 48000, 1, 200, 1 })
    ->Args ({ 96000, 1, 50, 1 })
    ->Args ({ 48000, 0, 100, 0 });
