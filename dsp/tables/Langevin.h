#pragma once

#include <cstdint>

// Piecewise polynomials for the Langevin function L(Q) = coth Q - 1/Q and its slope
// L'(Q) = 1/Q^2 - 1/sinh^2 Q, Q = he / 22000, as functions of the float field he. The pieces follow
// the float grid: every octave of |he| from 16 to 2^19 splits into 32 equal pieces, so the piece is
// read straight from the bits of he and the offset from the piece's centre is exact in float. Each
// piece holds degree-7 polynomials in that offset, fitted in extended precision: both functions come
// out within a few 1e-16 of their exact values, so rounding to float gives the correctly rounded
// result in all but the rarest cases, with no exponential and no division.
namespace hlr::tables
{
inline constexpr int langevinDegree = 7;
inline constexpr int langevinPiecesPerOctave = 32;
inline constexpr int langevinFirstOctave = 4;  // |he| from 16
inline constexpr int langevinLastOctave = 19;  // up to 2^19, where coth Q is 1 to far below double precision
inline constexpr int langevinPieces = (langevinLastOctave - langevinFirstOctave) * langevinPiecesPerOctave;

// Bits of the float field: the piece index is (bits >> pieceShift) - firstPiece.
inline constexpr int langevinPieceShift = 23 - 5; // 32 pieces: the top five mantissa bits
inline constexpr uint32_t langevinFirstPiece = uint32_t (127 + langevinFirstOctave) << (23 - langevinPieceShift);
inline constexpr uint32_t langevinPieceMask = ~((1u << langevinPieceShift) - 1u);
inline constexpr uint32_t langevinCentreBit = 1u << (langevinPieceShift - 1);
inline constexpr uint32_t langevinEndBits = uint32_t (127 + langevinLastOctave) << 23; // 2^19

// Coefficients in powers of (|he| - centre), constant first, each power's pair side by side so
// one vector operation serves both polynomials: c[i][0] for L, c[i][1] for L'.
struct alignas (64) LangevinPiece
{
    double c[langevinDegree + 1][2];
};

// Filled before main: the tape stage and its tests read it without an init call.
extern LangevinPiece langevinTable[langevinPieces];

// Reference values in extended precision for Q >= 0, free of cancellation (for the fit and tests).
void langevinExact (long double Q, long double& L, long double& Lp);
} // namespace hlr::tables
