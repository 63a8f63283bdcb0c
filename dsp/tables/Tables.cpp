/*
 * Builds the converter's interpolation kernel and band-limited step from Kaiser-windowed sinc sums
 * in double precision. Each result lives in a function-local static that is built on its first
 * call. fillTables copies both, together with a sine table, into the live float arrays once per
 * process.
 */
#include "Tables.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace hlr::tables
{
double besselI0 (double x)
{
    // Power series; converges quickly for the window's arguments (x <= 10).
    double sum = 1.0, term = 1.0;
    const double q = 0.25 * x * x;
    for (int k = 1; k < 200; ++k)
    {
        term *= q / (double (k) * double (k));
        sum += term;
        // Stops once a term no longer changes the double sum; the 200-term cap only bounds the
        // loop.
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double kaiser (int i, double beta)
{
    // Maps index 0..2048 onto t in -1..1, so i = 1024 gives t = 0, r = 1 and the window's peak
    // value of 1.
    const double t = 2.0 * double (i) / 2048.0 - 1.0;
    // fmax stops rounding at the two ends from taking the square root of a value just below zero.
    const double r = std::sqrt (std::fmax (0.0, 1.0 - t * t));
    return besselI0 (beta * r) / besselI0 (beta);
}

static double sinc (double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = M_PI * x;
    return std::sin (px) / px;
}

static std::vector<float> makeKernel()
{
    std::vector<double> k (kernelSize);
    double sum = 0.0;
    for (int i = 0; i < kernelSize; ++i)
    {
        k[(size_t) i] = sinc ((i - 1024) / 64.0) * kaiser (i, 9.0);
        sum += k[(size_t) i];
    }
    std::vector<float> out (kernelSize);
    for (int i = 0; i < kernelSize; ++i)
        out[(size_t) i] = float (64.0 * k[(size_t) i] / sum);
    return out;
}

static std::vector<float> makeStep()
{
    std::vector<double> h (kernelSize);
    double total = 0.0;
    for (int j = 0; j < kernelSize; ++j)
    {
        h[(size_t) j] = 0.9 * sinc (0.9 * (j - 1024) / 64.0) * kaiser (j, 10.0);
        total += h[(size_t) j];
    }
    std::vector<float> out (kernelSize);
    double run = 0.0;
    for (int i = 0; i < kernelSize; ++i)
    {
        run += h[(size_t) i];
        out[(size_t) i] = float (run / total);
    }
    // Pins the final entry to exactly 1, whatever float rounding of run / total gives.
    out[kernelSize - 1] = 1.0f;
    return out;
}

const float* kernelWave()
{
    static const std::vector<float> wave = makeKernel();
    return wave.data();
}

const float* stepWave()
{
    static const std::vector<float> wave = makeStep();
    return wave.data();
}

float kernelTable[kernelSize];
float stepTable[kernelSize];
float sineTable[sineSize];

void fillTables()
{
    static std::once_flag once;
    std::call_once (once, [] {
        float* kernel = kernelTable;
        float* step = stepTable;
        float* sine = sineTable;
        const float* k = kernelWave();
        const float* s = stepWave();
        for (int i = 0; i < kernelSize; ++i)
        {
            kernel[i] = k[i];
            step[i] = s[i];
        }
        sine[0] = 0.0f;
        for (int i = 1; i < sineSize; ++i)
            sine[i] = std::sin (float (i) * 9.58738019107841e-5f);
    });
}
} // namespace hlr::tables
