#pragma once

#include <cstdint>

// Frame values every stage sees for the current sample.
struct Tick
{
    int P;        // first-sample flag: 0 on the first sample after a clear, else 1
    int32_t n;    // sample counter; rings are indexed with n & (size - 1)
    int32_t cPrev; // run counter of the previous sample (samples since the clear)
};
