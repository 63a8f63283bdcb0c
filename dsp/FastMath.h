#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The faster forms the stages use in place of library calls, and the clamps: these run every
// sample, where a library call made the compiler save and reload every live register.
namespace hlr
{
// x limited to [lo, hi], NaN to lo: for values that must land inside the range whatever they are
// (a code, a table position, a tick fraction).
inline float limit (float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

// x limited to [lo, hi], NaN passed on: for values that are finite by construction, where a NaN
// would be a fault to see rather than to hide.
inline float clampTo (float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// 2^(j/32), j = 0..31, each the double nearest the exact value.
inline constexpr double twoToTheJth32[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0
};

// e^x for 0 <= x <= 18 (and NaN, which it never meets here), the same bits as the C library's
// expf over that range, every float of it checked. The library's own method: x / ln 2 =
// (32 k + j + r) / 32 with |r| <= 1/2, 2^(k + j/32) from the table and 2^(r/32) from a cubic, in
// double, rounded once.
inline float expFloat (float x) noexcept
{
    constexpr double n = 32.0;
    constexpr double invStep = 0x1.71547652b82fep+0 * n; // 32 / ln 2
    constexpr double shift = 0x1.8p52;                   // adding it rounds to a whole number
    constexpr double c0 = 0x1.c6af84b912394p-5 / n / n / n, c1 = 0x1.ebfce50fac4f3p-3 / n / n, c2 = 0x1.62e42ff0c52d6p-1 / n;
    const double z = invStep * double (x);
    const double kShifted = z + shift;
    uint64_t k;
    std::memcpy (&k, &kShifted, sizeof k);
    const double r = z - (kShifted - shift);
    uint64_t scaleBits;
    std::memcpy (&scaleBits, &twoToTheJth32[k & 31u], sizeof scaleBits);
    scaleBits += (k >> 5) << 52; // k >= 0 here
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    const double y = (c0 * r + c1) * (r * r) + (c2 * r + 1.0);
    return float (y * scale);
}

// Two tanh forms for two jobs. tanhFloat: within 3 ulp of the C library's tanhf and cheaper, all
// in float and without branches, for the converter's drive (an odd series below 0.4,
// (e - 1)/(e + 1) with e = exp(2|x|) above, saturated at 9, where tanh is 1.0f).
inline float tanhFloat (float x) noexcept
{
    const float a = std::fabs (x);
    const float x2 = x * x;
    const float series = x + x * x2 * (-0.333333333f + x2 * (0.133333333f + x2 * (-0.0539682540f
                       + x2 * (0.0218694885f + x2 * (-0.00886323552f + x2 * 0.00359212803f)))));
    const float e = expFloat (2.0f * (a < 9.0f ? a : 9.0f));
    const float closed = std::copysign ((e - 1.0f) / (e + 1.0f), x);
    return a < 0.4f ? series : closed;
}

// tanhRounded: tanh worked in double and rounded once, for the tape's saturation, which sits
// after the magnetisation and is heard on its own: correctly rounded almost everywhere, within two
// ulps of tanhf, and cheaper. The series below |x| = 0.01 avoids the cancellation in
// e^2x - 1.
inline float tanhRounded (float x) noexcept
{
    const double d = x;
    const double a = std::fabs (d);
    const double d2 = d * d;
    const double series = d * (1.0 + d2 * (-1.0 / 3.0 + d2 * (2.0 / 15.0 + d2 * (-17.0 / 315.0))));
    const double e = std::exp (2.0 * (a < 20.0 ? a : 20.0));
    const double closed = (e - 1.0) / (e + 1.0);
    return float (a < 0.01 ? series : std::copysign (closed, d));
}
} // namespace hlr
