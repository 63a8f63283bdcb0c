/*
 * Synthesises a fixed drum pattern into a double-precision mix, then peak-normalises it into
 * floats. The `render` lambda adds one 0.9 s hit of a voice at an onset time. Every hit draws from
 * one shared noise generator, so the order of the render calls fixes the exact samples. Each
 * two-bar pass renders the pattern hits, then the even-step hats, then the off-beat hats.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A two-bar breakbeat at 96 BPM (exactly 5 s), synthesised so every run hears the same loop:
// a pitch-swept kick with a click, a snare of tone and noise with ghost notes, and swung hats.
// Mono, peaking at -6 dBFS; longer requests repeat the two bars.
inline std::vector<float> drumLoop (double sampleRate, double seconds = 5.0)
{
    // One sixteenth is 60 / 96 / 4 = 0.15625 s, so 32 steps make exactly 5 s; swing delays odd
    // steps by 12 ms.
    constexpr double bpm = 96.0, sixteenth = 60.0 / bpm / 4.0, swing = 0.012;
    constexpr int stepsPerLoop = 32;
    const double loopSeconds = stepsPerLoop * sixteenth;
    // At 48 kHz the default 5 s gives 240000 samples.
    const int total = (int) std::lround (seconds * sampleRate);
    std::vector<double> mix ((size_t) total, 0.0);

    uint32_t seed = 0x9e3779b9u;
    // An xorshift32 step. Starting from a nonzero seed it never reaches zero, and the signed
    // result over 2^31 lies in [-1, 1).
    auto white = [&seed]
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return double (int32_t (seed)) / 2147483648.0;
    };

    enum Voice { kick, snare, ghost, hat, openHat };
    struct Hit { int step; Voice voice; };
    static const Hit pattern[] = {
        { 0, kick }, { 2, kick }, { 10, kick }, { 11, kick }, { 4, snare }, { 12, snare },
        { 7, ghost }, { 9, ghost }, { 15, ghost },
        { 16, kick }, { 18, kick }, { 26, kick }, { 20, snare }, { 28, snare },
        { 23, ghost }, { 25, ghost }, { 27, ghost }, { 30, ghost }, { 31, ghost },
    };

    // Filter and oscillator state restart with each hit, and samples past `total` are dropped
    // rather than wrapped.
    auto render = [&] (double onset, Voice voice)
    {
        const int start = (int) std::lround (onset * sampleRate);
        const int length = (int) (0.9 * sampleRate);
        double phase = 0.0, low = 0.0, band = 0.0;
        for (int i = 0; i < length && start + i < total; ++i)
        {
            const double t = i / sampleRate;
            const double n = white();
            double v = 0.0;
            switch (voice)
            {
                case kick:
                {
                    // The pitch falls from 158 Hz toward 48 Hz with a 35 ms time constant, under a
                    // noise click that dies within about 2 ms.
                    const double f = 48.0 + 110.0 * std::exp (-t / 0.035);
                    phase += 2.0 * M_PI * f / sampleRate;
                    v = 0.9 * std::sin (phase) * std::exp (-t / 0.28) + 0.25 * n * std::exp (-t / 0.002);
                    break;
                }
                case snare:
                case ghost:
                {
                    // Noise through a resonant band around 2 kHz, over a body at 190 Hz.
                    const double g = std::tan (M_PI * 2000.0 / sampleRate), k = 1.2;
                    // A trapezoidal state-variable filter step: it solves for the high-pass from
                    // both states, then advances `low` and `band`.
                    const double hp = (n - (k + g) * band - low) / (1.0 + g * (g + k));
                    const double bp = g * hp + band;
                    low += g * (g * hp + 2.0 * band);
                    band = g * hp + bp;
                    phase += 2.0 * M_PI * 190.0 / sampleRate;
                    const double level = voice == snare ? 1.0 : 0.28;
                    v = level * (0.45 * std::sin (phase) * std::exp (-t / 0.06) + 0.7 * bp * std::exp (-t / 0.14));
                    break;
                }
                case hat:
                case openHat:
                {
                    // `low` holds the previous noise sample here.
                    const double diff = n - low;  // first difference: a bright noise
                    low = n;
                    v = 0.16 * diff * std::exp (-t / (voice == hat ? 0.025 : 0.22));
                    break;
                }
            }
            mix[(size_t) (start + i)] += v;
        }
    };

    // A pass that starts before the end is rendered and then cut off at `total`.
    for (double loopStart = 0.0; loopStart < seconds; loopStart += loopSeconds)
    {
        for (const auto& h : pattern)
            render (loopStart + h.step * sixteenth + (h.step % 2 ? swing : 0.0), h.voice);
        for (int step = 0; step < stepsPerLoop; step += 2)
            render (loopStart + step * sixteenth, step % 16 == 14 ? openHat : hat);
        for (int step = 1; step < stepsPerLoop; step += 4)
            render (loopStart + step * sixteenth + swing, hat);
    }

    double peak = 0.0;
    for (double v : mix)
        peak = std::max (peak, std::abs (v));
    std::vector<float> out ((size_t) total);
    // The factor 0.5 sets the -6 dBFS peak; an all-zero or empty mix gets a scale of 0 instead of
    // a division by zero.
    const double scale = peak > 0.0 ? 0.5 / peak : 0.0;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float (mix[i] * scale);
    return out;
}
