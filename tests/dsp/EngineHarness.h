/*
 * Owns one engine, initialised at a given rate. `run` copies the inputs and feeds them to
 * `compute` block by block, then returns the left output and keeps the right output in
 * `lastRight`.
 */
#pragma once

#include "HLRDSP.h"

#include <memory>
#include <vector>

// Runs a heap-allocated engine over whole buffers, as the processor does.
struct EngineHarness
{
    std::unique_ptr<HLRDSP> engine = std::make_unique<HLRDSP>();

    explicit EngineHarness (int rate = 48000) { engine->init (rate); }

    Controls& controls() { return engine->controls(); }

    // Feeds in0/in1 (in1 defaults to silence) in one compute call per block; returns channel 0.
    std::vector<float> run (const std::vector<float>& in0, const std::vector<float>& in1 = {}, int blockSize = 0)
    {
        const int total = (int) in0.size();
        // The inputs are copied because `compute` takes non-const pointers; an empty `in1` becomes
        // silence of the same length.
        std::vector<float> a (in0), b (in1.empty() ? std::vector<float> ((size_t) total, 0.0f) : in1);
        std::vector<float> o0 ((size_t) total), o1 ((size_t) total);
        // A block size of 0 means one call for the whole buffer.
        const int block = blockSize > 0 ? blockSize : (total > 0 ? total : 1);
        for (int pos = 0; pos < total; pos += block)
        {
            // The last block may be shorter: 1000 samples in blocks of 256 end with 232.
            const int k = std::min (block, total - pos);
            float* ins[2] = { a.data() + pos, b.data() + pos };
            float* outs[2] = { o0.data() + pos, o1.data() + pos };
            engine->compute (k, ins, outs);
        }
        lastRight = o1;
        return o0;
    }

    std::vector<float> runSilence (int samples) { return run (std::vector<float> ((size_t) samples, 0.0f)); }

    std::vector<float> lastRight;
};

inline std::vector<float> impulse (int length, int at = 0, float amplitude = 1.0f)
{
    std::vector<float> v ((size_t) length, 0.0f);
    // `at` must be below `length`.
    v[(size_t) at] = amplitude;
    return v;
}
