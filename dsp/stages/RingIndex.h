#pragma once

#include <algorithm>

namespace hlr
{
// v % size, as the operator gives it for any v. The indices of the long buffers almost always lie
// within three lengths of zero, where a subtraction replaces the division.
inline int modIndex (int v, int size) noexcept
{
    if (v >= 0)
    {
        if (v < size)
            return v;
        if (v - size < size)
            return v - size;
        if (v - 2 * size < size)
            return v - 2 * size;
    }
    return v % size;
}

// floor(x) as an integer, the same as std::floor for every x within the int range; the read
// positions always are. Without SSE4.1 the library floor costs a dozen instructions.
inline int floorToInt (float x) noexcept
{
    const int i = int (x);
    return float (i) > x ? i - 1 : i;
}

// Every access to a long buffer goes through this, whatever the arithmetic before it produced.
inline int clampIndex (int i, int last) noexcept
{
    return std::min (std::max (i, 0), last);
}

// The read heads of the long buffers: entry i of a ring of `length` entries (i already inside it)
// and the one after it, mixed by fraction.
inline float ringRead (const float* buffer, int i, int length, int last, float fraction) noexcept
{
    const float v0 = buffer[clampIndex (i, last)];
    const float v1 = buffer[clampIndex (modIndex (i + 1, length), last)];
    return v0 + fraction * (v1 - v0);
}
} // namespace hlr
