#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// A drum-like loop near full scale: a decaying 70 Hz tone and a noise burst every quarter second.
inline std::vector<float> drums (int n, int rate, uint32_t seed)
{
    std::vector<float> v ((size_t) n);
    const int beat = rate / 4;
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float t = float (i % beat) / float (rate);
        v[(size_t) i] = 0.8f * std::exp (-18.0f * t) * std::sin (6.2831853f * 70.0f * t)
                      + 0.3f * std::exp (-60.0f * t) * float (int32_t (seed)) * 4.656613e-10f;
    }
    return v;
}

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
