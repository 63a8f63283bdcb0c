#include "EngineHarness.h"
#include "TimeStageDriver.h"
#include "stages/Repitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
using Driver = StageDriver<Repitch>;

// Frequency of the strongest line between lo and hi, from a Hann-windowed DFT searched on a fine grid.
double peakFrequency (const std::vector<float>& x, double fs, double lo, double hi)
{
    const size_t n = x.size();
    std::vector<double> w (n);
    for (size_t i = 0; i < n; ++i)
        w[i] = x[i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * double (i) / double (n - 1)));
    auto power = [&] (double f) {
        double re = 0, im = 0;
        const double k = 2.0 * M_PI * f / fs;
        for (size_t i = 0; i < n; ++i)
        {
            re += w[i] * std::cos (k * double (i));
            im -= w[i] * std::sin (k * double (i));
        }
        return re * re + im * im;
    };
    double best = lo, bestPower = -1;
    for (double step = 1.0; step >= 0.001; step /= 10.0)
    {
        for (double f = lo; f <= hi; f += step)
            if (const double p = power (f); p > bestPower)
            {
                bestPower = p;
                best = f;
            }
        lo = best - step;
        hi = best + step;
    }
    return best;
}
} // namespace

TEST (Repitch, TapDelaysAtAnOctaveUpAndDown)
{
    EXPECT_EQ (Repitch::pitchRatio (12.0f), 2.0f);
    EXPECT_EQ (Repitch::pitchRatio (-12.0f), 0.5f);
    EXPECT_EQ (Repitch::pitchRatio (0.0f), 1.0f);

    struct Case { float st, p, d1, d2; };
    const float N = 1152.0f;
    for (const Case cs : { Case { 12, 0, 2304, 1152 }, Case { 12, 576, 1728, 576 }, Case { 12, 1151, 1153, 1 },
                           Case { -12, 0, 0, 576 }, Case { -12, 576, 288, 864 }, Case { -12, 1151, 575.5f, 1151.5f },
                           Case { 0, 700, 0, 0 } })
    {
        const auto d = Repitch::tapDelays (Repitch::pitchRatio (cs.st), N, cs.p);
        EXPECT_EQ (d.d1, cs.d1) << cs.st << " st, phase " << cs.p;
        EXPECT_EQ (d.d2, cs.d2) << cs.st << " st, phase " << cs.p;
    }

    // Through the stage: the input is the square of the sample number, so every tap read is the
    // interpolated square of its position (two samples plus the delays above behind the write).
    for (const float st : { 12.0f, -12.0f, 5.0f })
    {
        Driver d;
        d.controls.repitch = st;
        d.block();
        EXPECT_EQ (d->window, 1152);
        const float r = Repitch::pitchRatio (st);
        auto square = [] (double k) { return (k / 1024.0) * (k / 1024.0); };
        auto read = [&] (double q) {
            const double f = std::floor (q);
            return square (f) + (q - f) * (square (f + 1.0) - square (f));
        };
        for (int i = 0; i < 30000; ++i)
        {
            const float p = float (d->windowPhase);
            const float out = d->process ((float) square (i), d.tick());
            if (i < 5000)
                continue;
            const auto dl = Repitch::tapDelays (r, 1152.0f, p);
            const double x = p / 1152.0;
            const double shifted = (1.0 - x) * read (i - 2.0 - dl.d2) + x * read (i - 2.0 - dl.d1);
            const double expected = (1.0 - d->wetAmount) * square (i) + d->wetAmount * shifted;
            ASSERT_NEAR (out, expected, 2e-6 * expected) << st << " st, sample " << i;
        }
    }
}

TEST (Repitch, RestingAfterClearPassesTheInputExactly)
{
    Driver d;
    const auto x = noise (20000, 5);
    for (int i = 0; i < (int) x.size(); ++i)
        ASSERT_EQ (d->process (x[(size_t) i], d.tick()), x[(size_t) i]) << "sample " << i;
}

TEST (Repitch, AmountStartsRisingOnTheEleventhSampleAfterAStep)
{
    Driver d;
    for (int i = 0; i < 100; ++i)
        d->process (0.0f, d.tick());
    d.controls.repitch = 1.0f;
    d.block();
    for (int k = 1; k <= 10; ++k)
    {
        d->process (0.0f, d.tick());
        ASSERT_EQ (d->wetAmount, 0.0f) << "sample " << k;
    }
    d->process (0.0f, d.tick());
    EXPECT_FLOAT_EQ (d->wetAmount, d->poleGain);

    // Back to 0: the amount decays with the same 8 ms pole once |st| is below 0.01.
    for (int i = 0; i < 20000; ++i)
        d->process (0.0f, d.tick());
    d.controls.repitch = 0.0f;
    d.block();
    int decayingFrom = -1;
    for (int k = 1; k < 10000 && decayingFrom < 0; ++k)
    {
        const float before = d->wetAmount;
        d->process (0.0f, d.tick());
        if (d->wetAmount < before)
            decayingFrom = k;
    }
    EXPECT_NEAR (decayingFrom, 4603, 1); // 0.999^k falls below 0.01 at k = 4603
}

TEST (Repitch, SevenSemitonesUpMeasuresAsTheRatio)
{
    // The taps of one window are (r - 1) N samples apart. When that spans whole cycles of the input
    // the handover is seamless and the output is the input times r. Otherwise each handover takes
    // the short way round to the other tap's phase, and the line lands on f + k fs / N with
    // k = round((r - 1) f N / fs): 440 Hz comes out at 440 + 5 * 41.667 Hz.
    const double fs = 48000.0, N = 1152.0;
    const double r = std::pow (2.0, 7.0 / 12.0);
    struct Case { double f0, expected; };
    for (const Case cs : { Case { 5.0 * fs / ((r - 1.0) * N), r * 5.0 * fs / ((r - 1.0) * N) },
                           Case { 440.0, 440.0 + 5.0 * fs / N } })
    {
        Driver d ((float) fs);
        d.controls.repitch = 7.0f;
        d.block();
        const int settle = 24000, length = 96000;
        std::vector<float> out;
        out.reserve (length);
        for (int i = 0; i < settle + length; ++i)
        {
            const float x = 0.5f * (float) std::sin (2.0 * M_PI * cs.f0 * double (i) / fs);
            const float y = d->process (x, d.tick());
            if (i >= settle)
                out.push_back (y);
        }
        const double f = peakFrequency (out, fs, 1.3 * cs.f0, 1.6 * cs.f0);
        std::printf ("[ measure  ] +7 st: %.3f Hz in, %.3f Hz out, ratio %.5f\n", cs.f0, f, f / cs.f0);
        EXPECT_NEAR (f / cs.f0, cs.expected / cs.f0, 0.0002) << "input " << cs.f0 << " Hz";
    }
}

TEST (Repitch, EngineWritesTheShiftedSignalIntoTheTapeInputRing)
{
    // Clean converter (31 samples), Tape Mix 0 (the tape input ring 20 + 1500 samples later), no
    // stop: the engine output is the stage's own output on the delayed input.
    EngineHarness h;
    h.controls().device = 0.0f;
    h.controls().tapeMix = 0.0f;
    h.controls().volume = 1.0f;
    h.controls().repitch = 5.0f;
    const int total = 20000, converterDelay = 31, tapeDelay = 1520;
    const auto x = noise (total, 21);
    const auto out = h.run (x, x, 256); // both channels: the converter averages them back to x

    Driver d;
    d.controls.repitch = 5.0f;
    d.block();
    std::vector<float> alone ((size_t) total);
    for (int i = 0; i < total; ++i)
        alone[(size_t) i] = d->process (i >= converterDelay ? x[(size_t) (i - converterDelay)] : 0.0f, d.tick());

    for (int i = tapeDelay; i < total; ++i)
        ASSERT_EQ (out[(size_t) i], alone[(size_t) (i - tapeDelay)]) << "sample " << i;
}
