#include "BenchSupport.h"
#include "Controls.h"
#include "stages/Repitch.h"

namespace
{
// args: rate, Repitch in semitones (+ 12), moving (the smoother gliding all the time)
void BM_Repitch (benchmark::State& state)
{
    bench::flushDenormals();
    auto stage = bench::makeStage<Repitch> (float (state.range (0)));
    Controls c {};
    c.repitch = float (state.range (1) - 12);
    const bool moving = state.range (2) != 0;

    bench::runBlocks (
        state,
        [&]
        {
            if (moving) // alternate the target so the smoothed value never rests and the power is taken every sample
                c.repitch = c.repitch > 0.0f ? -7.0f : 7.0f;
            stage->prepareBlock (c);
        },
        [&] (float x, Tick t) { return stage->process (x, t); });
}
} // namespace

BENCHMARK (BM_Repitch)
    ->ArgNames ({ "rate", "st_plus_12", "moving" })
    ->Args ({ 44100, 19, 0 })
    ->Args ({ 48000, 19, 0 })
    ->Args ({ 96000, 19, 0 })
    ->Args ({ 48000, 19, 1 })
    ->Args ({ 48000, 12, 0 });
