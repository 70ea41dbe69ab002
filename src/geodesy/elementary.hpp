// The two elementary functions of the geodetic closed form and the look
// angles, written for speed on finite arguments: the four-quadrant
// arctangent and the real cube root. Both are within two units in the last
// place of the exact value (measured on millions of arguments against
// mpmath and long double: arctangent2 within 2.1 ulp, cube_root 1 ulp), with
// few branches, so that a loop of them keeps the pipeline full; arguments
// outside the common range go to the C library.
//
// arctangent2: the ratio t = min(|x|, |y|) / max(|x|, |y|) in [0, 1] is
// reduced, above tan(pi/8), by atan t = pi/4 + atan((t - 1) / (t + 1)),
// both cases with a single division, to |u| <= tan(pi/8); there
// atan u = u + u s P(s), s = u^2, with P the degree-10 Chebyshev fit of
// (atan(sqrt s) / sqrt s - 1) / s on [0, tan^2(pi/8)] (relative error of
// atan u below 5e-18, computed at 50 digits). The octant and quadrant are
// restored with pi/4, pi/2 and pi split in two doubles (Cody and Waite's
// technique), so those constants add no rounding of their own.
//
// cube_root: a first guess from the exponent divided by three (integer
// division of the bit pattern, W. Kahan's trick, good to a few per cent),
// then Halley's iteration y <- y (y^3 + 2x) / (2 y^3 + x), cubically
// convergent (relative error 4e-2, 1e-5, 1e-14, then below round-off), the
// third step written as a small correction y <- y - y (y^3 - x) / (2 y^3 + x)
// so that its rounding stays near half an ulp.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tellurix::geodesy {

namespace elementary_detail {

// k pi / 4 for k = 0..4 as the double nearest and the remainder.
struct TwoDoubles {
    double hi, lo;
};
inline constexpr TwoDoubles kQuarterPiMultiple[5] = {
    {0.0, 0.0},
    {0.7853981633974483, 3.061616997868383e-17},
    {1.5707963267948966, 6.123233995736766e-17},
    {2.356194490192345, 9.184850993605148e-17},
    {3.141592653589793, 1.2246467991473532e-16},
};
inline constexpr double kTanEighthPi = 0.41421356237309503;
// Beyond this the sum of the two magnitudes could overflow.
inline constexpr double kLargeArgument = 0x1p1000;

// (atan(sqrt s) / sqrt s - 1) / s on [0, tan^2(pi/8)], highest power first.
inline double atan_series(double s) {
    double p = -0.019176887104237525;
    p = p * s + 0.03923165828348216;
    p = p * s - 0.0508544973752125;
    p = p * s + 0.058581489127221394;
    p = p * s - 0.06664511447372731;
    p = p * s + 0.07692183190825433;
    p = p * s - 0.09090904578123873;
    p = p * s + 0.11111111015256361;
    p = p * s - 0.14285714284666542;
    p = p * s + 0.1999999999999552;
    p = p * s - 0.3333333333333333;
    return p;
}

}  // namespace elementary_detail

// Whether arctangent2_fast serves (y, x): not both zero, nothing huge.
inline bool arctangent2_fast_serves(double y, double x) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double den = ay > ax ? ay : ax;
    return den > 0.0 && den < elementary_detail::kLargeArgument;
}

// atan2(y, x) where arctangent2_fast_serves(y, x); a number, never a trap,
// elsewhere.
inline double arctangent2_fast(double y, double x) {
    using namespace elementary_detail;
    const double ax = std::fabs(x), ay = std::fabs(y);
    // Selections by arithmetic on 0 and 1 (or compiled to blends) rather
    // than by branches, which a stream of points in every quadrant would
    // mispredict half the time.
    const int steep = ay > ax;
    const double num = steep ? ax : ay, den = steep ? ay : ax;
    const int wide = num > kTanEighthPi * den;
    const int west = std::signbit(x);
    const double w = wide;
    const double u = (num - w * den) / (den + w * num);
    const double s = u * u;
    const double atan_u = u + u * s * atan_series(s);
    // atan2 = k pi/4 +- atan u: the octant's multiple of pi/4 and the sign.
    const int k_east = steep ? 2 - wide : wide;
    const int k = west ? 4 - k_east : k_east;
    const double sign = 1 - 2 * (steep ^ west);
    const double r = kQuarterPiMultiple[k].hi + (sign * atan_u + kQuarterPiMultiple[k].lo);
    return std::copysign(r, y);
}

// atan2(y, x) in [-pi, pi] for finite x, y, with the C library's signs at
// zeros: (+-0, +0) -> +-0, (+-0, -0) -> +-pi, (y != 0, +-0) -> +-pi/2.
inline double arctangent2(double y, double x) {
    return arctangent2_fast_serves(y, x) ? arctangent2_fast(y, x) : std::atan2(y, x);
}

// Whether cube_root_fast serves x: |x| in [2^-1000, 2^1000].
inline bool cube_root_fast_serves(double x) {
    const double ax = std::fabs(x);
    return ax >= 0x1p-1000 && ax <= 0x1p1000;
}

// The real cube root of x where cube_root_fast_serves(x); a number, never
// a trap, elsewhere.
inline double cube_root_fast(double x) {
    const double ax = std::fabs(x);
    std::uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    // The biased exponent (e + 1023) becomes about e / 3 + 1023 and the
    // mantissa a piecewise-linear guess; the constant (682 * 2^52, lowered)
    // minimises the guess's largest relative error, 3.8e-2.
    bits = bits / 3 + 0x2A9F'9893'74BC'6B12ULL;
    double y;
    std::memcpy(&y, &bits, sizeof y);
    for (int step = 0; step < 2; ++step) {
        const double y3 = y * y * y;
        y *= (y3 + 2.0 * ax) / (2.0 * y3 + ax);  // the quotient first: no overflow
    }
    const double y3 = y * y * y;
    y -= y * ((y3 - ax) / (2.0 * y3 + ax));
    return std::copysign(y, x);
}

// The real cube root of a finite x.
inline double cube_root(double x) {
    return cube_root_fast_serves(x) ? cube_root_fast(x) : std::cbrt(x);
}

}  // namespace tellurix::geodesy
