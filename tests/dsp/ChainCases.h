#pragma once

// Settings the whole chain is checked under, shared by the reference-chain test and the output
// dump: every device, the stretch and the repitch moving, the tape stop pressed, latched and
// looped, machine changes, several host rates, and host blocks of every length. The input is a
// drum-like loop with signed-zero silences and a few non-finite samples.
#include "Controls.h"
#include "EngineSettings.h"
#include "HLRDSP.h"
#include "Signals.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

struct ChainCase
{
    const char* name;
    int rate;
    void (*setting) (Controls&);            // before the first call
    void (*move) (Controls&, int call);     // before every later call
};

namespace chain
{
// Host calls cycle through these lengths: single samples, odd sizes, the engine's chunk and
// lengths either side of it.
inline constexpr int callLengths[] = { 512, 17, 1, 256, 333, 64, 1000, 255, 257, 3 };

inline void still (Controls&, int) {}

// Input and output gain gliding up and down, so every smoother around the converter moves.
inline void gains (Controls& c, int call)
{
    c.inputGain = (call / 40) % 2 == 0 ? 6.0f : -3.0f;
    c.outputGain = (call / 30) % 2 == 0 ? -2.0f : 4.0f;
}

template <int device>
void onDevice (Controls& c) { c.device = float (device); }

inline const ChainCase cases[] = {
    { "defaults", 48000, [] (Controls&) {}, still },
    { "Clean, gains moving", 48000, onDevice<0>, gains },
    { "S1000, gains moving", 48000, onDevice<1>, gains },
    { "S1000 at 22.05 kHz", 44100, [] (Controls& c) { c.device = 1.0f; c.s1000Rate = 1.0f; }, gains },
    { "S900/MPC60", 48000, onDevice<2>, gains },
    { "S950 Hi", 44100, onDevice<3>, gains },
    { "S950 Lo-Fi", 48000, onDevice<4>, gains },
    { "S612", 96000, onDevice<5>, gains },
    { "Amiga PAL Max A500", 48000, onDevice<6>, gains },
    { "Amiga+LED C-3", 44100, [] (Controls& c) { c.device = 7.0f; c.amigaRate = 1.0f; }, gains },
    { "Amiga 14-bit NTSC C-2 A1200", 48000,
      [] (Controls& c) { c.device = 8.0f; c.amigaClock = 1.0f; c.amigaRate = 2.0f; c.amigaModel = 1.0f; }, gains },
    { "device switching every 13 calls", 48000, [] (Controls&) {},
      [] (Controls& c, int call) { c.device = float ((call / 13) % 9); c.s1000Rate = float ((call / 117) % 2); } },
    { "stretch moving, rhythmic", 48000, [] (Controls& c) { c.stretchOn = 1.0f; },
      [] (Controls& c, int call) {
          c.stretch = 0.25f + 0.05f * float (call % 76);
          c.grainSize = 5.0f + float ((call * 7) % 196);
      } },
    { "stretch synced, melodic, latched", 44100,
      [] (Controls& c) { c.stretchLatch = 1.0f; c.syncStretch = 1.0f; c.mode = 1.0f; c.fade = 50.0f; c.stretch = 0.6f; },
      [] (Controls& c, int call) {
          c.stretchOn = (call / 30) % 2 == 0 ? 1.0f : 0.0f;
          c.stretch = (call / 45) % 2 == 0 ? 0.6f : 2.9f;
      } },
    { "stretch pressed and released", 48000, [] (Controls& c) { c.fade = 1.0f; },
      [] (Controls& c, int call) { c.stretchOn = (call / 25) % 2 == 0 ? 1.0f : 0.0f; c.mode = float ((call / 50) % 2); } },
    { "repitch moving", 48000, [] (Controls&) {},
      [] (Controls& c, int call) { c.repitch = float (-12 + (call / 8) % 25); } },
    { "repitch and stretch moving together", 96000, [] (Controls& c) { c.stretchOn = 1.0f; c.mode = 1.0f; },
      [] (Controls& c, int call) { c.repitch = (call / 20) % 2 == 0 ? 7.0f : -5.0f; c.stretch = (call / 33) % 2 == 0 ? 1.5f : 0.5f; } },
    { "tape stop pressed and released", 48000, [] (Controls& c) { c.stopTime = 2.0f; },
      [] (Controls& c, int call) { c.tapeStop = (call / 50) % 2 == 0 ? 0.0f : 1.0f; c.stopCurve = float (call % 11) * 0.1f; } },
    { "tape stop latched and looped", 48000, [] (Controls& c) { c.latch = 1.0f; c.loop = 1.0f; c.stopTime = 1.0f; },
      [] (Controls& c, int call) { c.tapeStop = (call / 40) % 2 == 0 ? 0.0f : 1.0f; } },
    { "tape stop looped at 180 BPM", 44100, [] (Controls& c) { c.loop = 1.0f; c.stopTime = 0.0f; c.bpm = 180.0f; },
      [] (Controls& c, int call) { c.stopCurve = (call / 60) % 2 == 0 ? 0.0f : 1.0f; } },
    { "tape stop latched", 96000, [] (Controls& c) { c.latch = 1.0f; c.stopTime = 3.0f; },
      [] (Controls& c, int call) { c.tapeStop = (call / 35) % 2 == 0 ? 0.0f : 1.0f; } },
    { "machines changing, tape controls moving", 48000, [] (Controls&) {},
      [] (Controls& c, int call) {
          c.tapeMachine = float ((call / 25) % 12);
          c.tapeVariant = float ((call / 25) % 4);
          c.tapeDrive = (call / 20) % 2 == 0 ? 0.9f : 0.1f;
          c.tapeBias = (call / 15) % 2 == 0 ? 0.0f : 1.0f;
          c.tapeWear = (call / 35) % 2 == 0 ? 0.9f : 0.0f;
          c.wowFlutter = (call / 45) % 2 == 0 ? 1.0f : 0.2f;
          c.tapeMix = (call / 55) % 2 == 0 ? 1.0f : 0.3f;
      } },
    { "volume and mute moving", 48000, [] (Controls&) {},
      [] (Controls& c, int call) { c.volume = float (call % 7) / 6.0f; c.mute = (call / 40) % 2 == 0 ? 0.0f : 1.0f; } },
    { "every stage engaged", 48000, [] (Controls& c) { engageEveryStage (c); c.stopTime = 1.0f; }, still },
    { "every stage engaged", 44100, [] (Controls& c) { engageEveryStage (c); c.latch = 1.0f; c.tapeStop = 1.0f; },
      [] (Controls& c, int call) { c.tapeStop = (call / 30) % 2 == 0 ? 1.0f : 0.0f; } },
    { "every stage engaged, machines changing", 96000, [] (Controls& c) { engageEveryStage (c); },
      [] (Controls& c, int call) { c.tapeMachine = float ((call / 20) % 12); c.device = float ((call / 17) % 9); } },
    { "defaults", 22050, [] (Controls&) {}, gains },
    { "every stage engaged", 192000, [] (Controls& c) { engageEveryStage (c); }, still },
};

// Samples per case: half a second.
inline int length (const ChainCase& k) { return k.rate / 2; }

// A drum-like loop on each input, with stretches of +0 and -0, and NaN and infinities now and then.
inline std::vector<float> input (int samples, int rate, uint32_t seed)
{
    std::vector<float> v = drums (samples, rate, seed);
    for (int i = 0; i < samples; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        if ((i / 2000) % 7 == 3)
            v[(size_t) i] = (seed & 1u) != 0 ? 0.0f : -0.0f;
        if (i % 4001 == 1000)
            v[(size_t) i] = (i / 4001) % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
    }
    return v;
}

// Runs `compute (controls, count, in0, in1, out0, out1)` over a case's input in calls of the lengths
// above, moving the controls before each call; returns left then right output.
template <typename Compute>
std::vector<float> run (const ChainCase& k, Controls& controls, Compute&& compute)
{
    const int samples = length (k);
    const auto in0 = input (samples, k.rate, 1), in1 = input (samples, k.rate, 7);
    std::vector<float> out ((size_t) samples * 2);
    k.setting (controls);
    int call = 0;
    for (int pos = 0; pos < samples; ++call)
    {
        if (call > 0)
            k.move (controls, call);
        const int len = callLengths[call % (sizeof (callLengths) / sizeof (callLengths[0]))];
        const int count = len < samples - pos ? len : samples - pos;
        compute (count, in0.data() + pos, in1.data() + pos, out.data() + pos, out.data() + samples + pos);
        pos += count;
    }
    return out;
}
// The engine over a case, with one compiled copy of its chunk loop.
inline std::vector<float> runEngine (const ChainCase& k, HLRDSP::Kernel kernel)
{
    auto engine = std::make_unique<HLRDSP>();
    engine->init (k.rate);
    engine->selectKernel (kernel);
    return run (k, engine->controls(), [&] (int count, const float* in0, const float* in1, float* out0, float* out1) {
        std::vector<float> a (in0, in0 + count), b (in1, in1 + count);
        float* ins[2] = { a.data(), b.data() };
        float* outs[2] = { out0, out1 };
        engine->compute (count, ins, outs);
    });
}
} // namespace chain
