// Sine and cosine lane by lane, for the nutation series, the equation of
// the equinoxes and every rotation of the frame chain.
#pragma once

#include <cmath>

#include "../time/lanes.hpp"

namespace tellurix {

// Two arguments whose sines and cosines are formed together, by one
// instruction per step where the machine allows.
using TwoArguments = Lanes2;

template <class V>
struct SinCosOf {
    V sin, cos;
};
using SinCos = SinCosOf<TwoArguments>;

// Beyond this |x| (2^19 rad) the reduction below is not exact: the library's
// sine and cosine are used instead.
inline constexpr double kSinCosReduceLimit = 524288.0;

// Sine and cosine of every lane of x, |x| <= kSinCosReduceLimit: Cody-Waite
// reduction by pi/2 in four parts (fdlibm's pio2_1, pio2_2, pio2_3 of 33
// bits each and the tail pio2_3t: the first three alone miss pi/2 by
// 8.5e-32, which the tail mends, so that an angle next to a multiple of
// pi/2 keeps its relative accuracy, as cos(pi/2) = 6.123233995736766e-17),
// then the minimax polynomials of fdlibm's __kernel_sin and __kernel_cos on
// [-pi/4, pi/4] (Sun Microsystems, 1993).  The products k * PIO2_1,
// k * PIO2_2 and k * PIO2_3 are exact while |k| < 2^20.  Lanes outside the
// range give meaningless values (never undefined behaviour); callers send
// those to the library.  sin(+-0) is +-0, as IEEE 754 and the C library
// give it.
//
// Accuracy, measured against mpmath at 200 bits: within 1.73 units in the
// last place of the exact result for |x| < 2 pi, and 2.53 up to 2^19.
// Unlike fdlibm, which hands its kernels the reduction's rounding as a
// second double, r is one double: subtracting k * PIO2_2 and k * PIO2_3
// rounds it by up to half a unit of r each, and where r lies just above a
// power of two and sin r just below it (r in [2^-j, 2^-j (1 + 4^-j / 6)])
// a unit of r is two of the result, to which the kernel adds its half unit
// and a little of its own.  For given k and binade of r the reduction's
// error is fixed (x - k * PIO2_1 is exact and a multiple of the unit of r):
// for |x| < 2 pi (k <= 4) it is at most 0.62 of a unit of r (k = 3, r near
// 2^-12), beyond it close to one; so the worst windows can be searched
// exhaustively, and the worst found are 1.724 units at
// x = 4.7121448397574763 (k = 3, r near 2^-12) and 2.520 at
// x = 53884.722346748262 (k = 34304, r near 1/8); over uniformly drawn
// arguments the errors stay below 1.45 and 2.45.
template <class V>
inline SinCosOf<V> sincos_reduced(V x) {
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double PIO2_1 = 1.57079632673412561417e+00;   // first 33 bits of pi/2
    constexpr double PIO2_2 = 6.07710050630396597660e-11;   // next 33 bits
    constexpr double PIO2_3 = 2.02226624871116645580e-21;   // the next 33 bits
    constexpr double PIO2_3T = 8.47842766036889956997e-32;  // the rest
    constexpr double kRound = 6755399441055744.0;           // 1.5 * 2^52: adding it rounds to an integer
    // shifted = 1.5 * 2^52 + k exactly while |k| < 2^51, so its low bits hold k.
    const V shifted = x * kTwoOverPi + kRound;
    const V k = shifted - kRound;
    const V r = (((x - k * PIO2_1) - k * PIO2_2) - k * PIO2_3) - k * PIO2_3T;
    const V z = r * r;
    const V sin_r =
        r + r * z * (-1.66666666666666324348e-01 +
                     z * (8.33333333332248946124e-03 +
                          z * (-1.98412698298579493134e-04 +
                               z * (2.75573137070700676789e-06 +
                                    z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const V hz = 0.5 * z;
    const V w = 1.0 - hz;
    const V poly =
        z * z * (4.16666666666666019037e-02 +
                 z * (-1.38888888888741095749e-03 +
                      z * (2.48015872894767294178e-05 +
                           z * (-2.75573143513906633035e-07 +
                                z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const V cos_r = w + (((1.0 - w) - hz) + poly);
    // Quadrant q = k mod 4, the two low bits of shifted (1.5 * 2^52 is a
    // multiple of 4; two's complement keeps it right for negative k):
    // sin x is sin r, cos r, -sin r, -cos r; cos x is cos r, -sin r, -cos r, sin r.
    const auto q = bits_of(shifted) & 3;
    const auto odd = (q & 1) != 0;
    const auto sin_negative = (q & 2) != 0;
    const auto cos_negative = ((q + 1) & 2) != 0;
    V s = select(odd, cos_r, sin_r);
    V c = select(odd, sin_r, cos_r);
    s = select(sin_negative, -s, s);
    c = select(cos_negative, -c, c);
    // The kernel's r + r z P is +0 for r = -0 (-0 + +0 rounds to +0): the
    // sine of a zero is that zero, and every other lane keeps its bits.
    s = select(x == 0.0, x, s);
    return {s, c};
}

// Lanes whose argument the reduction cannot take (beyond the limit, or NaN).
template <class V>
inline MaskOf<V> beyond_reduction(V x) {
    return mask_not(abs_lanes(x) <= kSinCosReduceLimit);
}

// Sine and cosine of two arguments at once; if either lies beyond the
// reduction's range, the library's for both.
inline SinCos sincos_pair(TwoArguments x) {
    if (any_lane(beyond_reduction(x))) {
        return {TwoArguments{std::sin(x[0]), std::sin(x[1])}, TwoArguments{std::cos(x[0]), std::cos(x[1])}};
    }
    return sincos_reduced(x);
}

// Sine and cosine of every lane of x: the reduction above where it applies,
// the library's for each lane beyond it, lane by lane.  So one angle gets
// the same bits alone (V = double) or beside any others, on any vector
// width: the rotations of the frame chain take every sine and cosine from
// here, one instant at a time (DateTime's matrices) or several at once
// (frame_chain_many.cpp), with no library call unless an angle exceeds
// 2^19 rad.
template <class V>
inline SinCosOf<V> sincos_lanes(V x) {
    SinCosOf<V> sc = sincos_reduced(x);
    const MaskOf<V> beyond = beyond_reduction(x);
    if (any_lane(beyond)) {
        for (int i = 0; i < kLaneCount<V>; ++i) {
            if (!lane_set(beyond, i)) continue;
            set_lane(sc.sin, i, std::sin(lane(x, i)));
            set_lane(sc.cos, i, std::cos(lane(x, i)));
        }
    }
    return sc;
}

}  // namespace tellurix
