// The engine against the plain chain, bit for bit, in every compiled copy of its chunk loop.
#include "ChainCases.h"
#include "HLRDSP.h"
#include "ReferenceChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Returns the index of the first float whose bytes differ, or the size of x when all match; byte
// comparison tells -0 from +0 and lets identical NaNs match, and y must be at least as long as x.
size_t firstDifference (const std::vector<float>& x, const std::vector<float>& y)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::memcmp (&x[i], &y[i], sizeof (float)) != 0)
            return i;
    return x.size();
}
} // namespace

TEST (ReferenceChain, EveryCompiledCopyOfTheEngineGivesThePlainChainsBits)
{
    for (const auto& k : chain::cases)
    {
        auto reference = std::make_unique<ReferenceChain>();
        reference->init (k.rate);
        Controls referenceControls = defaultControls();
        // The reference chain reads the same controls object that chain::run drives, passed on
        // each call.
        const auto expected = chain::run (k, referenceControls, [&] (int count, const float* in0, const float* in1, float* out0, float* out1) {
            reference->compute (referenceControls, count, in0, in1, out0, out1);
        });

        for (auto kernel : { HLRDSP::Kernel::baseline, HLRDSP::Kernel::avx2, HLRDSP::Kernel::avx512 })
        {
            // Kernels this processor cannot run are skipped, so a machine without AVX2 checks the
            // baseline only.
            if (! HLRDSP::kernelAvailable (kernel))
                continue;
            const auto got = chain::runEngine (k, kernel);
            const size_t at = firstDifference (expected, got);
            // The message splits the output in halves, left then right: with 96000 values, a
            // difference at 50000 reads as right sample 2000.
            const size_t half = expected.size() / 2;
            EXPECT_EQ (at, expected.size()) << k.name << " at " << k.rate << " Hz, kernel " << int (kernel) << ": first difference in the "
                                            << (at < half ? "left" : "right") << " output at sample " << at % half;
        }
    }
}
