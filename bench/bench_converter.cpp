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

    // As the engine runs it: 64-sample chunks.
    constexpr int chunk = hlr::converter::maxChunk;
    const std::vector<float> gains (chunk, 1.0f);
    std::vector<float> out (input.size());
    int32_t n = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < input.size(); i += chunk)
        {
            conv->processChunk (input.data() + i, gains.data(), Tick { 1, n, n }, chunk, out.data() + i);
            n += chunk;
        }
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
