/*
 * Times the stretch stage alone and the three time stages in series, each at a given rate through
 * runBlocks. Both start from defaultControls, set what they time, and hand the same unchanged
 * Controls to every stage's prepareBlock at the start of each block.
 */
#include "BenchSupport.h"
#include "Controls.h"
#include "EngineSettings.h"
#include "stages/Repitch.h"
#include "stages/Stretch.h"
#include "stages/TapeStop.h"

namespace
{
// args: rate, Mode (0 Rhythmic, 1 Melodic), Stretch x 100, engaged
void BM_Stretch (benchmark::State& state)
{
    bench::flushDenormals();
    auto stage = bench::makeStage<Stretch> (float (state.range (0)));
    Controls c = defaultControls();
    c.mode = float (state.range (1));
    // Stretch arrives times 100 so integer benchmark arguments can carry fractions: 200 becomes
    // 2.0 and 50 becomes 0.5.
    c.stretch = float (state.range (2)) / 100.0f;
    c.stretchOn = float (state.range (3));
    // A first prepareBlock before timing starts; runBlocks prepares again at the start of every
    // block.
    stage->prepareBlock (c);

    bench::runBlocks (
        state, [&] { stage->prepareBlock (c); }, [&] (float x, Tick t) { return stage->process (x, 1.0f, t); });
}

// The three time stages in chain order, all engaged: stretch (Mode per arg, Stretch 2), repitch +7,
// tape stop looping. Their share of the whole chain's per-sample budget.
void BM_TimeStages (benchmark::State& state)
{
    bench::flushDenormals();
    const float fs = float (state.range (0));
    // Each stage is on the heap at the same rate and cleared before the chain starts.
    auto stretch = bench::makeStage<Stretch> (fs);
    auto repitch = bench::makeStage<Repitch> (fs);
    auto tapeStop = bench::makeStage<TapeStop> (fs);
    Controls c = defaultControls();
    c.mode = float (state.range (1));
    c.stretch = 2.0f;
    c.stretchOn = 1.0f;
    c.repitch = 7.0f;
    c.loop = 1.0f;

    // Per sample the stretch's output feeds repitch, and repitch's feeds the tape stop, all on the
    // same tick, so the timed cost is the three in series.
    bench::runBlocks (
        state,
        [&]
        {
            stretch->prepareBlock (c);
            repitch->prepareBlock (c);
            tapeStop->prepareBlock (c);
        },
        [&] (float x, Tick t) { return tapeStop->process (repitch->process (stretch->process (x, 1.0f, t), t), t); });
}
} // namespace

BENCHMARK (BM_TimeStages)->ArgNames ({ "rate", "mode" })->Args ({ 44100, 0 })->Args ({ 48000, 0 })->Args ({ 48000, 1 })->Args ({ 96000, 1 });

// The last case has Stretch off at a ratio of 1, timing the stage when it is not engaged.
BENCHMARK (BM_Stretch)
    ->ArgNames ({ "rate", "mode", "stretch", "on" })
    ->Args ({ 44100, 0, 200, 1 })
    ->Args ({ 48000, 0, 200, 1 })
    ->Args ({ 96000, 0, 200, 1 })
    ->Args ({ 48000, 1, 200, 1 })
    ->Args ({ 96000, 1, 50, 1 })
    ->Args ({ 48000, 0, 100, 0 });
