#include "EngineHarness.h"
#include "stages/Converter.h"
#include "tables/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace hlr::converter;

namespace
{
// One converter stage on the heap, run sample by sample with its own counters.
struct Rig
{
    std::unique_ptr<Converter> conv = std::make_unique<Converter>();
    Controls controls {};
    int32_t n = 0;
    int P = 0;

    explicit Rig (float fs, int device = 0)
    {
        hlr::tables::fillTables();
        conv->setRate (fs);
        conv->clear();
        controls.device = float (device);
        conv->prepareBlock (controls);
    }

    void select (int device) { controls.device = float (device); conv->prepareBlock (controls); }
    void apply() { conv->prepareBlock (controls); }

    float run (float s, float gIn = 1.0f)
    {
        const float e = conv->process (s, gIn, Tick { P, n, n });
        P = 1;
        ++n;
        return e;
    }

    // The window the next tick would read: window[j] was written at n - 31 + j.
    const float* window() const { return conv->window (n); }
};

// The stage's tick at fraction V from its shared-fraction table rows: the input at the tick, and
// the inputs of the 32 step-correction taps (r[k - 1] for tap k) for a step.
float tickInterpolate (const Converter& conv, const float* window, float V)
{
    hlr::Lanes4 k[taps / 4];
    Converter::phaseTaps (conv.kernelPhases, hlr::tables::kernelTable, Converter::TickWeights (V), k);
    return Converter::tickInput (window, k);
}

void tickCorrections (const Converter& conv, float V, float step, float* r)
{
    hlr::Lanes4 b[taps / 4];
    Converter::phaseTaps (conv.stepPhases, hlr::tables::stepTable, Converter::TickWeights (V), b);
    for (int g = 0; g < taps / 4; ++g)
        hlr::storeLanes (r + 4 * g, (b[g] - hlr::loadLanes (held16 + 4 * g)) * hlr::splat (step));
}

// The tick as written out tap by tap, for comparison with the stage's shared-fraction form.
float referenceInterpolate (const float* window, float V)
{
    float sum = 0.0f;
    for (int j = 0; j < taps; ++j)
        sum += window[j] * tableRead (hlr::tables::kernelTable, (float (j + 1) - V) * 64.0f);
    return sum;
}

float referenceCorrection (int k, float V, float step)
{
    const float u = float (k) - V >= 16.0f ? 1.0f : 0.0f;
    return (tableRead (hlr::tables::stepTable, (float (k) - V) * 64.0f) - u) * step;
}

uint32_t nextRandom (uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed;
}

float noise (uint32_t& seed) { return float (int32_t (nextRandom (seed))) * (1.0f / 2147483648.0f); }
} // namespace

TEST (Converter, TablesHoldTheirWorkedValues)
{
    hlr::tables::fillTables();
    const float* k = hlr::tables::kernelTable;
    const float* s = hlr::tables::stepTable;
    EXPECT_NEAR (k[1024], 1.0000078f, 1e-6f);
    EXPECT_EQ (std::max_element (k, k + 2049) - k, 1024);
    double sum = 0.0;
    for (int i = 0; i < 2049; ++i)
        sum += k[i];
    EXPECT_NEAR (sum, 64.0, 1e-4);
    // Zero crossings every 64 entries, 16 on each side.
    for (int z = 1; z <= 16; ++z)
    {
        EXPECT_NEAR (k[1024 + 64 * z], 0.0f, 1e-6f) << z;
        EXPECT_NEAR (k[1024 - 64 * z], 0.0f, 1e-6f) << z;
    }
    EXPECT_NEAR (s[1024], 0.507031f, 1e-6f);
    EXPECT_NEAR (s[0], 1.05e-7f, 0.01e-7f);
    EXPECT_EQ (s[2048], 1.0f);
}

TEST (Converter, TanhStaysWithinThreeUlpOfTheLibrary)
{
    auto ulps = [] (float a, float b) {
        int32_t ia, ib;
        std::memcpy (&ia, &a, 4);
        std::memcpy (&ib, &b, 4);
        return std::abs (ia - ib);
    };
    int worst = 0;
    for (float x = 1e-7f; x < 20.0f; x *= 1.000002f)
        worst = std::max ({ worst, ulps (hlr::tanhFloat (x), std::tanh (x)), ulps (hlr::tanhFloat (-x), std::tanh (-x)) });
    EXPECT_LE (worst, 3);
    EXPECT_EQ (hlr::tanhFloat (0.0f), 0.0f);
    EXPECT_EQ (hlr::tanhFloat (1e30f), 1.0f);
    EXPECT_EQ (hlr::tanhFloat (-std::numeric_limits<float>::infinity()), -1.0f);
}

TEST (Converter, QuantiserRoundsTiesUpAndClips)
{
    struct Case { float x, S, q; };
    const Case cases[] = {
        { 0.5f / 2048.0f, 2048.0f, 1.0f / 2048.0f },     // tie goes up
        { -0.5f / 2048.0f, 2048.0f, 0.0f },              // tie goes up
        { -1.5f / 128.0f, 128.0f, -1.0f / 128.0f },
        { 0.49f / 128.0f, 128.0f, 0.0f },
        { 1.0f, 32768.0f, 32767.0f / 32768.0f },          // the top code is S - 1
        { 7.0f, 2048.0f, 2047.0f / 2048.0f },
        { -1.0f, 8192.0f, -1.0f },
        { -3.0f, 128.0f, -1.0f },
        { 0.449916f, 32768.0f, 14743.0f / 32768.0f },
        { std::nanf (""), 2048.0f, -1.0f },               // a NaN never reaches the output
    };
    for (const auto& c : cases)
        EXPECT_EQ (quantise (c.x, c.S), c.q) << c.x << " at " << c.S;
}

TEST (Converter, SharedFractionTickMatchesTheTapByTapForm)
{
    Rig rig (48000.0f, s1000);
    uint32_t seed = 7;
    float window[taps];
    for (float V : { 1e-6f, 0.004f, 0.0156f, 0.1f, 0.249433f, 0.5f, 0.75f, 0.984f, 0.99f, 0.9999f, 1.0f })
    {
        for (auto& w : window)
            w = noise (seed);
        EXPECT_NEAR (tickInterpolate (*rig.conv, window, V), referenceInterpolate (window, V), 2e-6f) << V;
        float r[taps];
        tickCorrections (*rig.conv, V, 0.37f, r);
        for (int k = 1; k <= taps; ++k)
            EXPECT_NEAR (r[k - 1], referenceCorrection (k, V, 0.37f), 1e-6f) << "V " << V << " tap " << k;
    }

    // On whole entries a tick returns the input written 15 samples earlier times the kernel peak.
    std::fill (window, window + taps, 0.0f);
    window[16] = 0.8f;
    EXPECT_NEAR (tickInterpolate (*rig.conv, window, 1.0f), 0.8f * 1.0000078f, 1e-7f);
}

TEST (Converter, WorkedTick)
{
    Rig rig (48000.0f, s1000);
    rig.n = 1000;
    rig.P = 1;
    rig.conv->phase = 37000;
    // 0.5 in the entry written 16 samples before the current one (j = 15), both ring copies.
    const int at = (rig.n - 16) & historyMask;
    rig.conv->convRing[at] = rig.conv->convRing[at + historySize] = 0.5f;

    EXPECT_NEAR (tickInterpolate (*rig.conv, rig.window(), 11000.0f / 44100.0f), 0.449916f, 1e-6f);

    const int32_t n = rig.n;
    rig.run (0.0f);
    EXPECT_EQ (rig.conv->phase, 33100);
    EXPECT_EQ (rig.conv->ticks, 1u);
    EXPECT_EQ (rig.conv->held, 14743.0f / 32768.0f);
    // Tap k lands k - 1 samples after the tick.
    auto inFlight = [&] (int32_t m) { return rig.conv->pending[m & ringMask] + rig.conv->pending[(m & ringMask) + ringSize]; };
    EXPECT_NEAR (inFlight (n + 1), -1.35008e-5f, 1e-9f);
    EXPECT_NEAR (inFlight (n + 15), 0.129653f, 1e-6f);
    EXPECT_NEAR (inFlight (n + 16), 0.0130445f, 1e-7f);
}

TEST (Converter, CleanIsTheHalvedGainedInputThirtyOneSamplesLate)
{
    Rig rig (48000.0f, clean);
    uint32_t seed = 3;
    std::vector<float> s (400), g (400), e (400);
    for (size_t i = 0; i < s.size(); ++i)
    {
        s[i] = 3.0f * noise (seed);
        g[i] = 1.0f + 0.5f * noise (seed);
        e[i] = rig.run (s[i], g[i]);
    }
    for (size_t i = 0; i < 31; ++i)
        EXPECT_EQ (e[i], 0.0f);
    for (size_t i = 31; i < e.size(); ++i)
        ASSERT_EQ (e[i], 0.5f * (g[i - 31] * s[i - 31])) << i;
}

// The converter output follows its anti-aliased input 31 samples late on every device, give or
// take the hold at the machine's rate. At the host's own rate every sample is a step centred on
// its sample, so the output sits half way between the inputs of 31 and 32 samples ago.
TEST (Converter, ConverterDelaysByThirtyOneSamplesOnEveryDevice)
{
    for (int device = s1000; device <= amiga14; ++device)
    {
        Rig rig (48000.0f, device);
        std::vector<float> a, c;
        for (int i = 0; i < 6000; ++i)
        {
            rig.run (0.6f * std::sin (2.0f * 3.14159265f * 150.0f * float (i) / 48000.0f));
            a.push_back (rig.conv->convRing[(rig.n - 1) & historyMask]);
            c.push_back (rig.conv->converted);
        }
        float slope = 0.0f, error = 0.0f, centred = 0.0f;
        for (size_t i = 3000; i < a.size(); ++i)
        {
            slope = std::max (slope, std::fabs (a[i] - a[i - 1]));
            error = std::max (error, std::fabs (c[i] - a[i - 31]));
            centred = std::max (centred, std::fabs (c[i] - 0.5f * (a[i - 31] + a[i - 32])));
        }
        const float hold = 48000.0f / rig.conv->setup.rate;
        const float lsb = 1.0f / rig.conv->setup.codesPerUnit;
        EXPECT_LT (error, slope * (hold + 0.5f) + 2.0f * lsb) << "device " << device;
        if (device == s950Hi)
        {
            EXPECT_LT (centred, 1.01f * lsb);
        }
    }
}

TEST (Converter, AmigaSettlesOnItsDcCode)
{
    Rig rig (48000.0f, amiga);
    for (int i = 0; i < 4800; ++i)
        rig.run (0.5f); // 0.25 on both channels
    EXPECT_EQ (rig.conv->held, 31.0f / 128.0f);
}

TEST (Converter, S1000ClipsAtItsCodeRange)
{
    Rig rig (48000.0f, s1000);
    float hi = 0.0f, lo = 0.0f;
    for (int i = 0; i < 9600; ++i)
    {
        rig.run (4.0f * std::sin (0.02f * float (i)));
        hi = std::max (hi, rig.conv->held);
        lo = std::min (lo, rig.conv->held);
    }
    EXPECT_EQ (hi, 32767.0f / 32768.0f);
    EXPECT_EQ (lo, -1.0f);
}

TEST (Converter, S950HiAtItsOwnRateTicksEverySampleUnfiltered)
{
    Rig rig (48000.0f, s950Hi);
    for (int i = 0; i < 2000; ++i)
    {
        const float e = rig.run (std::sin (0.05f * float (i)));
        ASSERT_EQ (e, rig.conv->converted) << i;
    }
    EXPECT_EQ (rig.conv->ticks, 2000u);
    EXPECT_NE (rig.conv->converted, 0.0f);
}

TEST (Converter, FasterMachineOnlyRoundsEverySample)
{
    Rig rig (22050.0f, s1000); // 44.1 kHz machine on a 22.05 kHz host
    EXPECT_TRUE (rig.conv->fast);
    float peak = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        const float e = rig.run (0.6f * std::sin (0.05f * float (i)));
        ASSERT_EQ (rig.conv->converted, quantise (rig.conv->convRing[(rig.n - 32) & historyMask], 32768.0f)) << i;
        ASSERT_TRUE (std::isfinite (e));
        peak = std::max (peak, std::fabs (e));
    }
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, 1.5f);
}

TEST (Converter, AmigaRates)
{
    struct Case { float rate, clock; float R; };
    const Case cases[] = { { 0, 0, 28604 }, { 1, 0, 16574 }, { 2, 0, 8287 }, { 0, 1, 28867 }, { 1, 1, 16727 }, { 2, 1, 8363 } };
    for (const auto& c : cases)
    {
        Rig rig (48000.0f, amigaLed);
        rig.controls.amigaRate = c.rate;
        rig.controls.amigaClock = c.clock;
        rig.apply();
        EXPECT_EQ (rig.conv->setup.rate, c.R);
        for (int i = 0; i < 48000; ++i)
            rig.run (0.0f);
        EXPECT_NEAR (double (rig.conv->ticks), double (c.R), 1.0) << c.R;
    }
}

TEST (Converter, PhaseStaysBoundedWhenTheMachineOutrunsTheHost)
{
    int32_t phase = 0;
    int ticks = 0;
    for (int i = 0; i < 1000000; ++i)
    {
        ticks += advancePhase (phase, 44100, 22050) ? 1 : 0;
        ASSERT_GE (phase, 0);
        ASSERT_LT (phase, 22050);
    }
    EXPECT_EQ (ticks, 1000000);
    // A slower machine behaves exactly as the plain accumulator: one subtraction per tick.
    phase = 0;
    int32_t plain = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const bool t = advancePhase (phase, 40000, 48000);
        plain += 40000;
        const bool u = plain >= 48000;
        if (u)
            plain -= 48000;
        ASSERT_EQ (t, u);
        ASSERT_EQ (phase, plain);
    }
}

TEST (Converter, EveryDeviceStaysFiniteAtEveryRate)
{
    for (float fs : { 8000.0f, 22050.0f, 32000.0f, 44100.0f, 96000.0f, 192000.0f })
        for (int device = 0; device <= 8; ++device)
            for (float halfRate : { 0.0f, 1.0f })
            {
                Rig rig (fs, device);
                rig.controls.s1000Rate = halfRate;
                rig.apply();
                uint32_t seed = 11;
                float peak = 0.0f;
                for (int i = 0; i < 8000; ++i)
                    peak = std::max (peak, std::fabs (rig.run (4.0f * noise (seed), 4.0f)));
                EXPECT_TRUE (std::isfinite (peak)) << fs << " device " << device;
                EXPECT_LT (peak, 8.0f) << fs << " device " << device << " half " << halfRate;
            }
}

TEST (Converter, DeviceChangeLandsOnAWarmPath)
{
    // A running tone; switching device must not start the new path from silence.
    for (auto pair : { std::pair { s900, s950Hi }, std::pair { s1000, s612 }, std::pair { amiga, s950LoFi } })
    {
        Rig rig (48000.0f, pair.first);
        float prev = 0.0f, steadyPeak = 0.0f, steadyStep = 0.0f;
        for (int i = 0; i < 24000; ++i)
        {
            const float e = rig.run (0.5f * std::sin (2.0f * 3.14159265f * 441.0f * float (i) / 48000.0f));
            if (i > 12000)
            {
                steadyPeak = std::max (steadyPeak, std::fabs (e));
                steadyStep = std::max (steadyStep, std::fabs (e - prev));
            }
            prev = e;
        }
        rig.select (pair.second);
        float peak = 0.0f, step = 0.0f;
        for (int i = 24000; i < 26000; ++i)
        {
            const float e = rig.run (0.5f * std::sin (2.0f * 3.14159265f * 441.0f * float (i) / 48000.0f));
            peak = std::max (peak, std::fabs (e));
            step = std::max (step, std::fabs (e - prev));
            prev = e;
        }
        // A cold row would start from zero and ring: a jump of the order of the whole tone.
        EXPECT_LT (peak, 1.25f * steadyPeak) << pair.first << " -> " << pair.second;
        EXPECT_LT (step, steadyStep + 0.2f * steadyPeak) << pair.first << " -> " << pair.second;
    }
}

//==============================================================================
namespace
{
void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto w = std::polar (1.0, -2.0 * M_PI / double (len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

struct AliasFigures
{
    double alias = -300.0; // strongest component that is neither a harmonic nor an image, dB re tone
    double image = -300.0; // strongest image of the tone at the machine's rate, dB re tone
};

// Classifies the spectrum of a settled tone: harmonics of the tone (folded at the host rate: the
// drive runs at the host rate) and images of the tone at the machine's own rate (|m R +- f0|,
// which the machine's reconstruction is there to soften) are the machine's sound; everything else
// is aliasing: folded images, aliased drive and rounding products.
AliasFigures measureTone (int device, double fs, double f0, float amplitude)
{
    constexpr int N = 16384;
    Rig rig (float (fs), device);
    for (int i = 0; i < 12000; ++i)
        rig.run (amplitude * float (std::sin (2.0 * M_PI * f0 * i / fs)));
    std::vector<std::complex<double>> x (N);
    for (int i = 0; i < N; ++i)
    {
        const double t = double (i) / N;
        const double bh = 0.35875 - 0.48829 * std::cos (2 * M_PI * t) + 0.14128 * std::cos (4 * M_PI * t) - 0.01168 * std::cos (6 * M_PI * t);
        x[(size_t) i] = bh * rig.run (amplitude * float (std::sin (2.0 * M_PI * f0 * (12000 + i) / fs)));
    }
    fft (x);
    enum Kind : char { other, harmonic, image };
    std::vector<Kind> kind (N / 2, other);
    auto mark = [&] (double f, Kind k) {
        const int b = int (std::lround (f / fs * N));
        for (int i = std::max (0, b - 8); i <= std::min (N / 2 - 1, b + 8); ++i)
            if (kind[(size_t) i] == other)
                kind[(size_t) i] = k;
    };
    for (int h = 0; h <= 9; ++h)
    {
        double f = std::fmod (h * f0, fs);
        mark (f > fs / 2 ? fs - f : f, harmonic);
    }
    const double R = rig.conv->setup.rate;
    for (int m = 1; m <= 2; ++m)
        for (double f : { m * R - f0, m * R + f0 })
            if (f < fs / 2)
                mark (f, image);
    const double tone = std::abs (x[(size_t) std::lround (f0 / fs * N)]);
    AliasFigures r;
    for (int k = 0; k < N / 2; ++k)
    {
        const double db = 20.0 * std::log10 (std::abs (x[(size_t) k]) / tone + 1e-30);
        if (kind[(size_t) k] == other)
            r.alias = std::max (r.alias, db);
        else if (kind[(size_t) k] == image)
            r.image = std::max (r.image, db);
    }
    return r;
}
} // namespace

// Stepped sine over each machine's pass band (up to 0.45 R) at 48 kHz. The limits are the
// measured worst cases plus a few dB.
TEST (Converter, AliasesStayFarBelowTheTone)
{
    struct Case { int device; double top; double limitDb; };
    for (const auto c : { Case { s1000, 19000.0, -86.0 }, Case { s900, 18000.0, -48.0 }, Case { s950LoFi, 9900.0, -49.0 } })
    {
        const double fs = 48000.0, N = 16384.0;
        double worst = -300.0, worstAt = 0.0, worstImage = -300.0, imageAt = 0.0;
        for (int step = 0; step < 24; ++step)
        {
            const double f0 = std::round (100.0 * std::pow (c.top / 100.0, step / 23.0) / fs * N) * fs / N;
            const auto m = measureTone (c.device, fs, f0, 0.25f);
            if (m.alias > worst)
                worst = m.alias, worstAt = f0;
            if (m.image > worstImage)
                worstImage = m.image, imageAt = f0;
        }
        std::printf ("device %d: strongest alias %.1f dB (tone %.0f Hz), strongest image %.1f dB (tone %.0f Hz)\n",
                     c.device, worst, worstAt, worstImage, imageAt);
        EXPECT_LT (worst, c.limitDb) << "device " << c.device << " at " << worstAt << " Hz";
    }
}

//==============================================================================
// Through the engine's frame (input sum and Input Gain smoother), read at the converter's output so
// the later stages do not enter the figure.
TEST (Converter, EngineCleanDelayIsThirtyOneSamples)
{
    EngineHarness h (48000);
    h.controls().device = 0.0f;
    h.controls().inputGain = 6.0f;
    std::vector<float> e;
    for (int i = 0; i < 128; ++i)
    {
        h.run ({ i == 0 ? 1.0f : 0.0f }, { i == 0 ? 0.5f : 0.0f });
        e.push_back (h.engine->converterStage().output);
    }
    const auto first = std::find_if (e.begin(), e.end(), [] (float v) { return v != 0.0f; });
    ASSERT_NE (first, e.end());
    EXPECT_EQ (first - e.begin(), 31);
    EXPECT_FLOAT_EQ (*first, 0.5f * 1.5f * std::pow (10.0f, 0.3f));
    EXPECT_EQ (std::count_if (e.begin(), e.end(), [] (float v) { return v != 0.0f; }), 1);
}
