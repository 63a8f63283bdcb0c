#pragma once

#include <cstring>

// Four floats side by side, for sums whose order is fixed: the pairs and products of a symmetric
// filter are independent and go four at a time, the running sum still adds them one by one.
namespace hlr
{
using Lanes4 = float __attribute__ ((vector_size (16)));

inline Lanes4 loadLanes (const float* p) noexcept
{
    Lanes4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

// The four in the opposite order.
inline Lanes4 reversed (Lanes4 v) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector (v, v, 3, 2, 1, 0);
#else
    using Index = int __attribute__ ((vector_size (16)));
    return __builtin_shuffle (v, Index { 3, 2, 1, 0 });
#endif
}

// ((v[0] + v[1]) + v[2]) + v[3]
inline float sumInOrder (Lanes4 v) noexcept
{
    return ((v[0] + v[1]) + v[2]) + v[3];
}

// ((((t + v[0]) + v[1]) + v[2]) + v[3])
inline float addInOrder (float t, Lanes4 v) noexcept
{
    return (((t + v[0]) + v[1]) + v[2]) + v[3];
}
} // namespace hlr
