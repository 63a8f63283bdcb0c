// The processor around the engine: what processBlock adds to the bare engine, and the slowest block
// a host sees at a small block size.

#include "HLRDSP.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double nanosSince (Clock::time_point t0)
{
    return std::chrono::duration<double, std::nano> (Clock::now() - t0).count();
}

// CPU time of this thread: what a block costs, without the time the scheduler gave to others.
double threadNanos()
{
    timespec ts;
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return 1e9 * double (ts.tv_sec) + double (ts.tv_nsec);
}

void setPlain (HLRAudioProcessor& p, const char* leaf, float plain)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.getValueTreeState().getParameter (juce::String ("/HollowmereLoopReviver/") + leaf));
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// Every stage engaged: S1000 at 44.1 kHz, stretch 1.5 Melodic, repitch +5, machine 5 driven at 0.8
// with wear and wow at 0.5, and a tape stop cycling with Loop.
void engageEverything (HLRAudioProcessor& p)
{
    setPlain (p, "Device", 1.0f);
    setPlain (p, "Stretch_On", 1.0f);
    setPlain (p, "Stretch", 1.5f);
    setPlain (p, "Mode", 1.0f);
    setPlain (p, "Repitch", 5.0f);
    setPlain (p, "Tape_Machine", 5.0f);
    setPlain (p, "Tape_Drive", 0.8f);
    setPlain (p, "Tape_Wear", 0.5f);
    setPlain (p, "Wow_Flutter", 0.5f);
    setPlain (p, "Loop", 1.0f);
}

// A drum-like loop on both channels.
void fill (juce::AudioBuffer<float>& b, long& pos, int rate)
{
    const int beat = rate / 4;
    for (int i = 0; i < b.getNumSamples(); ++i, ++pos)
    {
        const float t = float (pos % beat) / float (rate);
        const float x = 0.8f * std::exp (-18.0f * t) * std::sin (6.2831853f * 70.0f * t);
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }
}

// processBlock and the bare engine with the same controls on the same input, block by block in
// turn so both see the same machine load. Reports both per sample and the overhead, from the total
// times and from the fastest block of each.
void BM_ProcessBlockOverhead (benchmark::State& state)
{
    const int block = int (state.range (0));
    constexpr int rate = 48000;
    HLRAudioProcessor p;
    p.prepareToPlay (rate, block);
    engageEverything (p);
    juce::AudioBuffer<float> io (2, block), in (2, block), out (2, block);
    juce::MidiBuffer midi;
    long pos = 0;
    fill (io, pos, rate);
    p.processBlock (io, midi); // the controls reach the engine

    auto bare = std::make_unique<HLRDSP>();
    bare->init (rate);
    bare->controls() = p.getEngine().controls();

    double sumProcessor = 0.0, sumBare = 0.0;
    double minProcessor = 1e30, minBare = 1e30;
    for (auto _ : state)
    {
        fill (io, pos, rate);
        in.makeCopyOf (io, true);
        auto t0 = Clock::now();
        p.processBlock (io, midi);
        const double tp = nanosSince (t0);

        float* ins[2] = { in.getWritePointer (0), in.getWritePointer (1) };
        float* outs[2] = { out.getWritePointer (0), out.getWritePointer (1) };
        {
            const juce::ScopedNoDenormals noDenormals;
            t0 = Clock::now();
            bare->compute (block, ins, outs);
        }
        const double tb = nanosSince (t0);
        benchmark::DoNotOptimize (outs[0][0]);

        sumProcessor += tp;
        sumBare += tb;
        minProcessor = std::min (minProcessor, tp);
        minBare = std::min (minBare, tb);
    }
    const double n = double (state.iterations()) * block;
    state.SetItemsProcessed (int64_t (n));
    state.counters["processBlock_ns"] = sumProcessor / n;
    state.counters["bare_ns"] = sumBare / n;
    state.counters["overhead_pct"] = 100.0 * (sumProcessor - sumBare) / sumBare;
    state.counters["overhead_fastest_pct"] = 100.0 * (minProcessor - minBare) / minBare;
}

// 10,000 blocks of 64 samples through processBlock, each timed: the slowest against the block period
// (1.33 ms at 48 kHz). moving = 1 changes a parameter every 50 blocks (devices, machines, repitch,
// stretch), which redesigns filters between blocks. The blocks' own cost is the thread's CPU time;
// the wall-clock figures add whatever preemption the machine's other work caused.
//
// On a virtual machine the thread's CPU time also counts moments the host took the processor away,
// which land on random blocks. The same 10,000 blocks therefore run three times, each time on a
// fresh processor: a block that is slow by its own work is slow every time, so the slowest of the
// per-block fastest (worst_of_fastest_*) is the engine's own worst block; the other figures are
// from the first run alone.
void BM_WorstBlock (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    constexpr int rate = 48000, block = 64, blocks = 10000, runs = 3;
    juce::AudioBuffer<float> io (2, block);
    juce::MidiBuffer midi;

    std::vector<double> cpu ((size_t) blocks), wall ((size_t) blocks), fastest ((size_t) blocks);
    for (auto _ : state)
    {
        for (int run = 0; run < runs; ++run)
        {
            HLRAudioProcessor p;
            p.prepareToPlay (rate, block);
            engageEverything (p);
            long pos = 0;
            for (int i = 0; i < 10; ++i)
            {
                fill (io, pos, rate);
                p.processBlock (io, midi);
            }
            for (int i = 0; i < blocks; ++i)
            {
                if (moving && i % 50 == 0)
                {
                    const int step = i / 50;
                    setPlain (p, "Device", float (step % 9));
                    setPlain (p, "Tape_Machine", float ((step * 5) % 12));
                    setPlain (p, "Repitch", float (step % 25 - 12));
                    setPlain (p, "Stretch", 0.25f + 0.01f * float (step % 375));
                }
                fill (io, pos, rate);
                const double c0 = threadNanos();
                const auto t0 = Clock::now();
                p.processBlock (io, midi);
                const double w = nanosSince (t0), c = threadNanos() - c0;
                if (run == 0)
                {
                    wall[(size_t) i] = w;
                    cpu[(size_t) i] = c;
                    fastest[(size_t) i] = c;
                }
                else
                    fastest[(size_t) i] = std::min (fastest[(size_t) i], c);
            }
        }
    }
    std::sort (cpu.begin(), cpu.end());
    std::sort (wall.begin(), wall.end());
    const double period = 1e9 * block / rate;
    const double worstOfFastest = *std::max_element (fastest.begin(), fastest.end());
    state.SetItemsProcessed (int64_t (state.iterations()) * runs * blocks * block);
    state.counters["worst_cpu_us"] = cpu.back() / 1000.0;
    state.counters["worst_cpu_pct_of_period"] = 100.0 * cpu.back() / period;
    state.counters["p99.9_cpu_us"] = cpu[(size_t) (blocks * 999 / 1000)] / 1000.0;
    state.counters["median_cpu_us"] = cpu[(size_t) (blocks / 2)] / 1000.0;
    state.counters["worst_wall_us"] = wall.back() / 1000.0;
    state.counters["p99.9_wall_us"] = wall[(size_t) (blocks * 999 / 1000)] / 1000.0;
    state.counters["worst_of_fastest_us"] = worstOfFastest / 1000.0;
    state.counters["worst_of_fastest_pct_of_period"] = 100.0 * worstOfFastest / period;
}
} // namespace

BENCHMARK (BM_ProcessBlockOverhead)->ArgName ("block")->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (BM_WorstBlock)->ArgName ("moving")->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    // The processor's log goes to a folder of this run's own.
    auto tmp = juce::File::createTempFile ("hlr-plugin-bench");
    tmp.createDirectory();
    setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
    {
        // The processor builds its parameters and log through JUCE, which wants its runtime up.
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    tmp.deleteRecursively();
    return 0;
}
