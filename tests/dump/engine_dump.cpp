// Writes the engine's output for every chain case, in every compiled copy of its chunk loop this
// processor runs, as raw floats to the file named (or stdout). Two builds of the engine give the
// same sound exactly when their dumps are the same bytes:
//   hlr_engine_dump before.raw   (on the commit you start from)
//   hlr_engine_dump after.raw && cmp before.raw after.raw
#include "ChainCases.h"
#include "HLRDSP.h"

#include <cstdio>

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
            const auto output = chain::runEngine (k, kernel);
            std::fwrite (output.data(), sizeof (float), output.size(), out);
            floats += output.size();
        }
    }
    std::fprintf (stderr, "engine dump: %zu floats\n", floats);
    return out == stdout || std::fclose (out) == 0 ? 0 : 1;
}
