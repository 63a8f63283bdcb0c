#pragma once

// Class-wide tables shared by every engine instance: the converter's interpolation kernel and
// band-limited step (64 entries per sample, 2049 entries) and a 65536-entry sine.
namespace hlr::tables
{
inline constexpr int kernelSize = 2049;
inline constexpr int sineSize = 65536;

// The reference values, computed once from their formulas (double precision, rounded to float).
const float* kernelWave();   // 64 * sinc((i - 1024) / 64) * kaiser(9), normalised to sum 64
const float* stepWave();     // running sum of 0.9 * sinc(0.9 (j - 1024) / 64) * kaiser(10), normalised to end at 1

double besselI0 (double x);
double kaiser (int i, double beta); // over 2049 points

// The live tables the engine reads (the engine's class-wide tables refer to these).
extern float kernelTable[kernelSize];
extern float stepTable[kernelSize];
extern float sineTable[sineSize];

// Copies the reference values into the live tables. Runs the copy once per process: later calls
// would only rewrite identical values while another instance's audio thread may be reading them.
void fillTables();
} // namespace hlr::tables
