#pragma once

// The tape's reference forms, as written: the Langevin function in double, whole Heun steps (in
// float the engine's arithmetic, in double the model's), and the decimator entry by entry.
#include "stages/TapeElectronics.h"

#include <cmath>
#include <cstdint>

namespace hlr::tape
{
inline Langevin<double> langevinOf (double he) noexcept
{
    const double Q = he / ja::shape;
    if (std::fabs (Q) < 0.001)
        return { Q / 3.0 - Q * Q * Q / 45.0, 1.0 / 3.0 - Q * Q / 15.0 };
    const double th = std::tanh (Q);
    return { 1.0 / th - ja::shape / he, 1.0 - 1.0 / (th * th) + ja::shape * ja::shape / (he * he) };
}

inline double hysteresisSlope (double Hx, double Mx, double delta, double pinning) noexcept
{
    return hysteresisSlope (Hx, Mx, delta, pinning, [] (double he) noexcept { return langevinOf (he); });
}

// One Heun step of the magnetisation from (H0, M0) to the field H1. Not limited here.
template <typename T>
T heunStep (T H0, T M0, T H1, T pinning) noexcept
{
    const T dH = H1 - H0;
    const T delta = hlr::pickIfNotNegative (dH, T (1), T (-1));
    const T f0 = hysteresisSlope (H0, M0, delta, pinning);
    const T mPredict = M0 + f0 * dH;
    const T f1 = hysteresisSlope (H1, mPredict, delta, pinning);
    return M0 + T (0.5) * dH * (f0 + f1);
}

// Half-band decimation of the A (half-sample) and B (sample) rings of mask + 1 entries; the result
// describes the ring input of 20 samples earlier.
inline float decimate (const float* A, const float* B, int32_t n, uint32_t mask = 31u) noexcept
{
    const auto a = [A, n, mask] (int j) { return A[(uint32_t (n) - uint32_t (j)) & mask]; };
    return 0.500061f * B[(uint32_t (n) - 12u) & mask] + 0.31675598f * (a (11) + a (12)) - 0.10141811f * (a (10) + a (13))
         + 0.056098744f * (a (9) + a (14)) - 0.035397824f * (a (8) + a (15)) + 0.023242868f * (a (7) + a (16))
         - 0.015281039f * (a (6) + a (17)) + 0.009830511f * (a (5) + a (18)) - 0.006073744f * (a (4) + a (19))
         + 0.0035321352f * (a (3) + a (20)) - 0.0018798225f * (a (2) + a (21)) + 0.0008710414f * (a (1) + a (22))
         - 0.0003112184f * (a (0) + a (23));
}
} // namespace hlr::tape
