// Sine and cosine of two arguments at once, for the nutation series.
#pragma once

#include <cmath>

namespace tellurix {

// Two doubles handled by one instruction where the machine allows (GCC and
// Clang vector extension; element-wise IEEE arithmetic, so the results are
// those of the scalar operations).
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairMask __attribute__((vector_size(16)));

// Sine and cosine of two arguments at once, to within about one unit in the
// last place: Cody-Waite reduction by pi/2 in three parts, then the
// minimax polynomials of fdlibm's __kernel_sin and __kernel_cos on
// [-pi/4, pi/4] (Sun Microsystems, 1993).  The products k * PIO2_1 and
// k * PIO2_2 are exact while |k| < 2^20; beyond kReduceLimit the library's
// sine and cosine are used instead.
struct SinCos {
    Pair sin, cos;
};

inline SinCos sincos_pair(Pair x) {
    constexpr double kReduceLimit = 524288.0;  // 2^19 rad: |k| < 2^19
    if (!(std::fabs(x[0]) <= kReduceLimit && std::fabs(x[1]) <= kReduceLimit)) {
        return {Pair{std::sin(x[0]), std::sin(x[1])}, Pair{std::cos(x[0]), std::cos(x[1])}};
    }
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double PIO2_1 = 1.57079632673412561417e+00;   // first 33 bits of pi/2
    constexpr double PIO2_2 = 6.07710050630396597660e-11;   // next 33 bits
    constexpr double PIO2_3 = 2.02226624871116645580e-21;   // the rest
    constexpr double kRound = 6755399441055744.0;           // 1.5 * 2^52: adding it rounds to an integer
    const Pair k = (x * kTwoOverPi + kRound) - kRound;
    const Pair r = ((x - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
    const Pair z = r * r;
    const Pair sin_r =
        r + r * z * (-1.66666666666666324348e-01 +
                     z * (8.33333333332248946124e-03 +
                          z * (-1.98412698298579493134e-04 +
                               z * (2.75573137070700676789e-06 +
                                    z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const Pair hz = 0.5 * z;
    const Pair w = 1.0 - hz;
    const Pair poly =
        z * z * (4.16666666666666019037e-02 +
                 z * (-1.38888888888741095749e-03 +
                      z * (2.48015872894767294178e-05 +
                           z * (-2.75573143513906633035e-07 +
                                z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const Pair cos_r = w + (((1.0 - w) - hz) + poly);
    // Quadrant q = k mod 4 (two's complement keeps it right for negative k):
    // sin x is sin r, cos r, -sin r, -cos r; cos x is cos r, -sin r, -cos r, sin r.
    const PairMask q = __builtin_convertvector(k, PairMask) & 3;
    const PairMask odd = (q & 1) != 0;
    const PairMask sin_negative = (q & 2) != 0;
    const PairMask cos_negative = ((q + 1) & 2) != 0;
    Pair s = odd ? cos_r : sin_r;
    Pair c = odd ? sin_r : cos_r;
    s = sin_negative ? -s : s;
    c = cos_negative ? -c : c;
    return {s, c};
}

}  // namespace tellurix
