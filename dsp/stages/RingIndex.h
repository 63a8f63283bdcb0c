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

// Every access to a long buffer goes through this, whatever the arithmetic before it produced.
inline int clampIndex (int i, int last) noexcept
{
    return std::min (std::max (i, 0), last);
}
} // namespace hlr
