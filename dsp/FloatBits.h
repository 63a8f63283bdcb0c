#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Bit operations and selections on floats, done where the float lives: in its vector register,
// without a trip through the integer side or a branch the predictor cannot learn.
namespace hlr
{
inline uint32_t floatBits (float x) noexcept
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

inline float bitsFloat (uint32_t u) noexcept
{
    float x;
    std::memcpy (&x, &u, sizeof x);
    return x;
}

#if defined(__SSE2__)
namespace simd
{
// The float's register as a vector, without an instruction: only lane 0 is ever read back.
inline __m128 inVector (float x) noexcept
{
 #if defined(__GNUC__) && ! defined(__clang__) // clang 14's instruction selection crashes on the tied operand
    __m128 v;
    asm ("" : "=x"(v) : "0"(x));
    return v;
 #else
    return _mm_set_ss (x);
 #endif
}

inline __m128 bitsVector (uint32_t bits) noexcept { return _mm_castsi128_ps (_mm_set1_epi32 (int (bits))); }
} // namespace simd
#endif

inline float andBits (float x, uint32_t mask) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtss_f32 (_mm_and_ps (simd::inVector (x), simd::bitsVector (mask)));
#else
    return bitsFloat (floatBits (x) & mask);
#endif
}

inline float orBits (float x, uint32_t bits) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtss_f32 (_mm_or_ps (simd::inVector (x), simd::bitsVector (bits)));
#else
    return bitsFloat (floatBits (x) | bits);
#endif
}

inline float xorBits (float x, float y) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtss_f32 (_mm_xor_ps (simd::inVector (x), simd::inVector (y)));
#else
    return bitsFloat (floatBits (x) ^ floatBits (y));
#endif
}

// x >= 0 ? a : b, and x >= 0 ? a : 0, as masks rather than branches (for signs that flip at random).
inline float pickIfNotNegative (float x, float a, float b) noexcept
{
#if defined(__SSE2__)
    const __m128 m = _mm_cmpge_ss (simd::inVector (x), _mm_setzero_ps());
    return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (m, simd::inVector (a)), _mm_andnot_ps (m, simd::inVector (b))));
#else
    return x >= 0.0f ? a : b;
#endif
}

inline float keepIfNotNegative (float x, float a) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtss_f32 (_mm_and_ps (_mm_cmpge_ss (simd::inVector (x), _mm_setzero_ps()), simd::inVector (a)));
#else
    return x >= 0.0f ? a : 0.0f;
#endif
}

inline double pickIfNotNegative (double x, double a, double b) noexcept { return x >= 0.0 ? a : b; }
inline double keepIfNotNegative (double x, double a) noexcept { return x >= 0.0 ? a : 0.0; }
} // namespace hlr
