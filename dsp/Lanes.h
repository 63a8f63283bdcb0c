#pragma once

#include <cstring>

// Four floats side by side: four filter lanes, four taps of the converter's tick, or the pairs and
// products of a symmetric filter, which are independent and go four at a time while the running
// sum still adds them one by one in its fixed order.
namespace hlr
{
using Lanes4 = float __attribute__ ((vector_size (16)));
using LaneIndex4 = int __attribute__ ((vector_size (16))); // lane numbers and lane masks

inline Lanes4 loadLanes (const float* p) noexcept
{
    Lanes4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void storeLanes (float* p, Lanes4 v) noexcept { std::memcpy (p, &v, sizeof v); }

inline Lanes4 splat (float x) noexcept { return Lanes4 { x, x, x, x }; }

// The four in the opposite order.
inline Lanes4 reversed (Lanes4 v) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector (v, v, 3, 2, 1, 0);
#else
    return __builtin_shuffle (v, LaneIndex4 { 3, 2, 1, 0 });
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
