#include "Langevin.h"

#include <cmath>

namespace hlr::tables
{
void langevinExact (long double Q, long double& L, long double& Lp)
{
    if (Q < 2.0L)
    {
        // L = (Q cosh Q - sinh Q) / (Q sinh Q) and L' = (sinh^2 Q - Q^2) / (Q^2 sinh^2 Q), with both
        // numerators summed as series of positive terms (the cancelling leading terms removed).
        const long double q2 = Q * Q;
        long double odd = Q;    // Q^(2k+1) / (2k+1)!
        long double sinhQ = Q, lNum = 0.0L;
        long double even = 2.0L * q2; // (2Q)^(2k) / (2k)! at k = 1
        long double lpNum = 0.0L;
        for (int k = 1; k < 40; ++k)
        {
            odd *= q2 / ((long double) (2 * k) * (long double) (2 * k + 1));
            sinhQ += odd;
            lNum += (long double) (2 * k) * odd;
            even *= 4.0L * q2 / ((long double) (2 * k + 1) * (long double) (2 * k + 2));
            lpNum += 0.5L * even; // 2^(2k-1) Q^(2k) / (2k)!, k >= 2
        }
        L = lNum / (Q * sinhQ);
        Lp = lpNum / (q2 * sinhQ * sinhQ);
        return;
    }
    const long double em1 = std::expm1 (2.0L * Q);
    L = 1.0L + 2.0L / em1 - 1.0L / Q;
    Lp = 1.0L / (Q * Q) - 4.0L * (em1 + 1.0L) / (em1 * em1);
}

namespace
{
struct LangevinFit
{
    explicit LangevinFit (LangevinPiece (&pieces)[langevinPieces])
    {
        constexpr int n = langevinDegree + 1;
        const long double pi = 3.141592653589793238462643383279502884L;
        // Chebyshev polynomials in monomial form: T[k][i] is the coefficient of u^i in T_k(u).
        long double T[n][n] = {};
        T[0][0] = 1.0L;
        T[1][1] = 1.0L;
        for (int k = 2; k < n; ++k)
            for (int i = 0; i < n; ++i)
                T[k][i] = (i > 0 ? 2.0L * T[k - 1][i - 1] : 0.0L) - T[k - 2][i];

        for (int p = 0; p < langevinPieces; ++p)
        {
            const int octave = langevinFirstOctave + p / langevinPiecesPerOctave;
            const long double width = std::ldexp (1.0L, octave) / langevinPiecesPerOctave;
            const long double half = 0.5L * width;
            const long double centre = std::ldexp (1.0L, octave) + (p % langevinPiecesPerOctave) * width + half;

            // Interpolation at the Chebyshev points of the piece, then the monomials in he - centre.
            long double fL[n], fLp[n];
            for (int j = 0; j < n; ++j)
                langevinExact ((centre + half * std::cos (pi * (j + 0.5L) / n)) / 22000.0L, fL[j], fLp[j]);
            long double aL[n], aLp[n];
            for (int k = 0; k < n; ++k)
            {
                long double sL = 0.0L, sLp = 0.0L;
                for (int j = 0; j < n; ++j)
                {
                    const long double c = std::cos (pi * k * (j + 0.5L) / n);
                    sL += fL[j] * c;
                    sLp += fLp[j] * c;
                }
                aL[k] = (k == 0 ? 1.0L : 2.0L) * sL / n;
                aLp[k] = (k == 0 ? 1.0L : 2.0L) * sLp / n;
            }
            for (int i = 0; i < n; ++i)
            {
                long double sL = 0.0L, sLp = 0.0L;
                for (int k = i; k < n; ++k)
                {
                    sL += aL[k] * T[k][i];
                    sLp += aLp[k] * T[k][i];
                }
                const long double scale = std::pow (half, (long double) i);
                pieces[p].c[i][0] = (double) (sL / scale);
                pieces[p].c[i][1] = (double) (sLp / scale);
            }
        }
    }
};

} // namespace

LangevinPiece langevinTable[langevinPieces];

namespace
{
const LangevinFit fit (langevinTable);
} // namespace
} // namespace hlr::tables
