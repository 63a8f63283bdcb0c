// Writes the engine's output for every chain case, in every compiled copy of its chunk loop this
// processor runs, as raw floats to the file named (or stdout). Two builds of the engine give the
// same sound exactly when their dumps are the same bytes:
//   hlr_engine_dump before.raw   (on the commit you start from)
//   hlr_engine_dump after.raw && cmp before.raw after.raw
#include "ChainCases.h"
#include "HLRDSP.h"

#include <cstdio>
#include <memory>
#include <vector>

int main (int argc, char** argv)
{
    std::FILE* out = argc > 1 ? std::fopen (argv[1], "wb") : stdout;
    if (out == nullptr)
    {
        std::perror (argv[1]);
        return 1;
    }
    size_t floats = 0;
    for (auto kernel : { HLRDSP::Kernel::baseline, HLRDSP::Kernel::avx2, HLRDSP::Kernel::avx512 })
    {
        if (! HLRDSP::kernelAvailable (kernel))
            continue;
        for (const auto& k : chain::cases)
        {
            auto engine = std::make_unique<HLRDSP>();
            engine->init (k.rate);
            engine->selectKernel (kernel);
            const auto output = chain::run (k, engine->controls(), [&] (int count, const float* in0, const float* in1, float* out0, float* out1) {
                std::vector<float> a (in0, in0 + count), b (in1, in1 + count);
                float* ins[2] = { a.data(), b.data() };
                float* outs[2] = { out0, out1 };
                engine->compute (count, ins, outs);
            });
            std::fwrite (output.data(), sizeof (float), output.size(), out);
            floats += output.size();
        }
    }
    std::fprintf (stderr, "engine dump: %zu floats\n", floats);
    return out == stdout || std::fclose (out) == 0 ? 0 : 1;
}
