#pragma once

#include <random>
#include <vector>

// Uniform white noise in [-amplitude, amplitude], the same for the same seed.
inline std::vector<float> noise (int length, unsigned seed = 1, float amplitude = 0.5f)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = dist (gen);
    return v;
}
