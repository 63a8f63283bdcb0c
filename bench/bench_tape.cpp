// Per-sample cost of the tape stages, in ns per sample, at the common host rates.

#include "BenchSupport.h"
#include "TapeRig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using bench::blockSize;
using bench::flushDenormals;
using bench::reportPerSample;

// The tape stages as the tests drive them, on a looped drum-like input.
struct Bed : TapeRig
{
    std::vector<float> input;

    explicit Bed (float rate) : TapeRig (rate)
    {
        c.tapeDrive = 0.7f;
        c.tapeWear = 0.5f;
        c.wowFlutter = 0.6f;
        c.tapeMix = 1.0f;
        c.tapeMachine = 10.0f; // Portable Reel: every equaliser section in use
        c.tapeVariant = 0.0f;
        // A drum-like signal: a decaying tone burst every 250 ms over a little noise.
        input.resize ((size_t) fs);
        uint32_t r = 1;
        for (size_t i = 0; i < input.size(); ++i)
        {
            r = r * 1664525u + 1013904223u;
            const float t = float (i % size_t (fs / 4)) / fs;
            input[i] = 0.7f * std::exp (-20.0f * t) * std::sin (6.2831853f * 90.0f * t) + 0.02f * (float (int32_t (r)) * 4.656613e-10f);
        }
    }

    // As the engine runs them: per sample the recording's parts, then the playback's as soon as
    // the sample is recorded; then the transport over the chunk.
    template <bool withElectronics, bool withTransport>
    float block (size_t& pos)
    {
        prepare();
        constexpr int chunk = TapeElectronics::maxChunk;
        float y[chunk], depth[chunk];
        float acc = 0.0f;
        for (int start = 0; start < blockSize; start += chunk)
        {
            const int k = std::min (chunk, blockSize - start);
            const Tick t0 { P, n, cPrev };
            hlr::tape::Magnetiser m = electronics->startRecording();
            electronics->startPlayback();
            for (int i = 0; i < k; ++i)
            {
                ring[(size_t) ((uint32_t (n) + uint32_t (i)) & (ring.size() - 1))] = input[pos];
                y[i] = input[pos];
                pos = pos + 1 < input.size() ? pos + 1 : 0;
                if constexpr (withElectronics)
                {
                    depth[i] = electronics->recordInputs (ring.data(), t0, i, m);
                    m.slope1();
                    m.slope2();
                    m.slope3();
                    m.slope4();
                    electronics->recordOutputs (t0, i, m);
                    y[i] = electronics->playInput (t0, i);
                    electronics->equalise (i, y);
                }
                else
                    depth[i] = electronics->depthTarget();
            }
            if constexpr (withElectronics)
            {
                electronics->stopRecording (m);
                electronics->finishPlayback (k, y);
            }
            for (int i = 0; i < k; ++i)
            {
                const Tick t { i == 0 ? P : 1, int32_t (uint32_t (n) + uint32_t (i)), cPrev + i };
                if constexpr (withTransport)
                    y[i] = transport->process (y[i], ring.data(), depth[i], t);
                acc += y[i];
            }
            P = 1;
            n = int32_t (uint32_t (n) + uint32_t (k));
            cPrev += k;
        }
        return acc;
    }
};

template <bool withElectronics, bool withTransport>
void runTape (benchmark::State& state)
{
    flushDenormals();
    Bed bed ((float) state.range (0));
    size_t pos = 0;
    for (int i = 0; i < 200; ++i) // past the warm-up and the first smoother glides
        benchmark::DoNotOptimize (bed.block<withElectronics, withTransport> (pos));
    for (auto _ : state)
        benchmark::DoNotOptimize (bed.block<withElectronics, withTransport> (pos));
    reportPerSample (state, state.iterations() * blockSize);
}

void BM_TapeElectronics (benchmark::State& state) { runTape<true, false> (state); }
void BM_TapeTransport (benchmark::State& state) { runTape<false, true> (state); }
void BM_TapeStage (benchmark::State& state) { runTape<true, true> (state); }

// Bias and wear gliding all the time: the per-sample redesigns of the bias and wear low-passes.
void BM_TapeStageGliding (benchmark::State& state)
{
    flushDenormals();
    Bed bed ((float) state.range (0));
    size_t pos = 0;
    int flip = 0;
    for (auto _ : state)
    {
        bed.c.tapeBias = (flip & 1) ? 0.1f : 0.9f;
        bed.c.tapeWear = (flip & 1) ? 0.9f : 0.1f;
        ++flip;
        benchmark::DoNotOptimize (bed.block<true, true> (pos));
    }
    reportPerSample (state, state.iterations() * blockSize);
}
// The floor under the electronics: the magnetisation carries from one sample to the next through
// four tanhf each, so their latency (not their throughput) sets the cost. Four chained tanhf per item.
void BM_FourChainedTanhf (benchmark::State& state)
{
    flushDenormals();
    float x = 0.3f;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            x = std::tanh (x + 0.5f);
            x = std::tanh (x - 0.5f);
            x = std::tanh (x + 0.5f);
            x = std::tanh (x - 0.5f);
        }
        benchmark::DoNotOptimize (x);
    }
    reportPerSample (state, state.iterations() * blockSize);
}

// The magnetisation's four slopes alone, as the engine runs them, on a 48 kHz drum-like field.
void BM_HysteresisSteps (benchmark::State& state)
{
    flushDenormals();
    Bed bed (48000.0f);
    hlr::tape::Magnetiser m;
    size_t pos = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            m.HB = 2100.0f * 3.0f * bed.input[pos];
            m.HA = 0.5f * (m.H + m.HB);
            pos = pos + 1 < bed.input.size() ? pos + 1 : 0;
            m.slope1();
            m.slope2();
            m.slope3();
            m.slope4();
        }
        benchmark::DoNotOptimize (m.M);
    }
    reportPerSample (state, state.iterations() * blockSize);
}
} // namespace

BENCHMARK (BM_FourChainedTanhf);
BENCHMARK (BM_HysteresisSteps);
BENCHMARK (BM_TapeElectronics)->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (BM_TapeTransport)->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (BM_TapeStage)->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (BM_TapeStageGliding)->Arg (48000);
