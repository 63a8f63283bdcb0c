/*
 * Times the tape stop stage alone through runBlocks at 120 BPM with a mid stop curve, for Loop on
 * or off and a Stop Time entry. The controls stay fixed, so every block's prepareBlock sees the
 * same values.
 */
#include "BenchSupport.h"
#include "Controls.h"
#include "stages/TapeStop.h"

namespace
{
// args: rate, Loop (stopping and resuming all the time), Stop Time entry
void BM_TapeStop (benchmark::State& state)
{
    bench::flushDenormals();
    auto stage = bench::makeStage<TapeStop> (float (state.range (0)));
    Controls c {};
    c.bpm = 120.0f;
    c.stopCurve = 0.5f;
    c.loop = float (state.range (1));
    c.stopTime = float (state.range (2));

    bench::runBlocks (
        state, [&] { stage->prepareBlock (c); }, [&] (float x, Tick t) { return stage->process (x, t); });
}
} // namespace

BENCHMARK (BM_TapeStop)
    ->ArgNames ({ "rate", "loop", "stop_time" })
    ->Args ({ 44100, 1, 4 })
    ->Args ({ 48000, 1, 4 })
    ->Args ({ 96000, 1, 4 })
    ->Args ({ 48000, 1, 0 })
    ->Args ({ 48000, 0, 4 });
