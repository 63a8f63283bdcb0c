#include "BenchSupport.h"
#include "stages/Converter.h"
#include "tables/Tables.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// Device index, S1000 Rate, working rate.
void BM_Converter (benchmark::State& state)
{
    bench::flushDenormals();
    const int device = int (state.range (0));
    const float fs = float (state.range (2));
    hlr::tables::fillTables();
    auto conv = std::make_unique<Converter>();
    conv->setRate (fs);
    conv->clear();
    Controls c {};
    c.device = float (device);
    c.s1000Rate = float (state.range (1));
    conv->prepareBlock (c);

    std::vector<float> input (4096);
    uint32_t seed = 1;
    for (auto& v : input)
    {
        seed = seed * 1664525u + 1013904223u;
        v = 0.5f * float (int32_t (seed)) * (1.0f / 2147483648.0f);
    }

    // The stage alone, a sample at a time: its four steps in turn. The engine runs the same steps
    // skewed over several samples, between the magnetisation's slopes (BM_Engine times that).
    std::vector<float> out (input.size());
    int32_t n = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < input.size(); ++i, ++n)
            out[i] = conv->process (input[i], 1.0f, Tick { 1, n, n });
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    bench::reportRealtime (state, int64_t (state.iterations()) * int64_t (input.size()), fs);
}

void deviceArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "device", "half", "fs" });
    for (int fs : { 44100, 48000, 96000 })
    {
        for (int device = 0; device <= 8; ++device)
            b->Args ({ device, 0, fs });
        b->Args ({ 1, 1, fs });
    }
}
} // namespace

BENCHMARK (BM_Converter)->Apply (deviceArgs);
