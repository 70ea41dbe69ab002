// The two elementary functions of the geodetic closed form and the look
// angles, written for speed on finite arguments: the four-quadrant
// arctangent and the real cube root. Both are within two units in the last
// place of the exact value (measured on millions of arguments against
// mpmath and long double: arctangent2 within 2.1 ulp, cube_root 1 ulp), with
// few branches, so that a loop of them keeps the pipeline full; arguments
// outside the common range go to the C library.
//
// Each fast form is a template on the lane types of src/time/lanes.hpp: the
// one-point code is its instantiation on double, and every lane of a vector
// does exactly its operations (no table look-up, no branch), so a point
// gets the same bits alone or beside others, on any vector width.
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

#include "../time/lanes.hpp"

namespace tellurix::geodesy {

namespace elementary_detail {

// k pi / 4 for k = 0..4 as the double nearest and the remainder.
inline constexpr double kQuarterPiHi[5] = {0.0, 0.7853981633974483, 1.5707963267948966, 2.356194490192345,
                                           3.141592653589793};
inline constexpr double kQuarterPiLo[5] = {0.0, 3.061616997868383e-17, 6.123233995736766e-17,
                                           9.184850993605148e-17, 1.2246467991473532e-16};
inline constexpr double kTanEighthPi = 0.41421356237309503;
// Beyond this the sum of the two magnitudes could overflow.
inline constexpr double kLargeArgument = 0x1p1000;

// (atan(sqrt s) / sqrt s - 1) / s on [0, tan^2(pi/8)], highest power first.
template <class V>
inline V atan_series(V s) {
    V p = splat<V>(-0.019176887104237525);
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

// table[k] for k = 0..4 held as a double, by selections.
template <class V>
inline V pick_of_five(V k, const double (&table)[5]) {
    V r = splat<V>(table[0]);
    for (int j = 1; j < 5; ++j) r = select(k == static_cast<double>(j), splat<V>(table[j]), r);
    return r;
}

}  // namespace elementary_detail

// Whether arctangent2_fast serves (y, x): not both zero, nothing huge.
template <class V>
inline MaskOf<V> arctangent2_fast_serves(V y, V x) {
    const V ax = abs_lanes(x), ay = abs_lanes(y);
    const V den = select(ay > ax, ay, ax);
    return mask_and(den > 0.0, den < elementary_detail::kLargeArgument);
}

// atan2(y, x) where arctangent2_fast_serves(y, x); a number, never a trap,
// elsewhere.
template <class V>
inline V arctangent2_fast(V y, V x) {
    using namespace elementary_detail;
    const V ax = abs_lanes(x), ay = abs_lanes(y);
    // Selections rather than branches, which a stream of points in every
    // quadrant would mispredict half the time (and lanes cannot take).
    const auto steep = ay > ax;
    const V num = select(steep, ax, ay), den = select(steep, ay, ax);
    const auto wide = num > kTanEighthPi * den;
    const auto west = sign_set(x);
    const V w = select(wide, splat<V>(1.0), splat<V>(0.0));
    const V u = (num - w * den) / (den + w * num);
    const V s = u * u;
    const V atan_u = u + u * s * atan_series(s);
    // atan2 = k pi/4 +- atan u: the octant's multiple of pi/4 and the sign
    // (minus where exactly one of steep and west holds).
    const V k_east = select(steep, 2.0 - w, w);
    const V k = select(west, 4.0 - k_east, k_east);
    const V sign = select(mask_xor(steep, west), splat<V>(-1.0), splat<V>(1.0));
    const V r = pick_of_five(k, kQuarterPiHi) + (sign * atan_u + pick_of_five(k, kQuarterPiLo));
    return copysign_lanes(r, y);
}

// atan2(y, x) in [-pi, pi] for finite x, y, with the C library's signs at
// zeros: (+-0, +0) -> +-0, (+-0, -0) -> +-pi, (y != 0, +-0) -> +-pi/2.
inline double arctangent2(double y, double x) {
    return arctangent2_fast_serves(y, x) ? arctangent2_fast(y, x) : std::atan2(y, x);
}

// Whether cube_root_fast serves x: |x| in [2^-1000, 2^1000].
template <class V>
inline MaskOf<V> cube_root_fast_serves(V x) {
    const V ax = abs_lanes(x);
    return mask_and(ax >= 0x1p-1000, ax <= 0x1p1000);
}

namespace elementary_detail {

// The first guess of the cube root of ax > 0: the bit pattern divided by
// three, plus a constant (the biased exponent e + 1023 becomes about
// e / 3 + 1023 and the mantissa a piecewise-linear guess; the constant,
// 682 * 2^52 lowered, minimises the guess's largest relative error,
// 3.8e-2).  The pattern of a positive double is below 2^63, so signed and
// unsigned division agree.
inline double cube_root_guess(double ax) {
    std::uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    bits = bits / 3 + 0x2A9F'9893'74BC'6B12ULL;
    double y;
    std::memcpy(&y, &bits, sizeof y);
    return y;
}
template <class V>
inline V cube_root_guess(V ax) {
    auto bits = bits_of(ax);
    bits = bits / 3 + 0x2A9F'9893'74BC'6B12LL;
    return reinterpret_cast<V>(bits);
}

}  // namespace elementary_detail

// The real cube root of x where cube_root_fast_serves(x); a number, never
// a trap, elsewhere.
template <class V>
inline V cube_root_fast(V x) {
    const V ax = abs_lanes(x);
    V y = elementary_detail::cube_root_guess(ax);
    for (int step = 0; step < 2; ++step) {
        const V y3 = y * y * y;
        y *= (y3 + 2.0 * ax) / (2.0 * y3 + ax);  // the quotient first: no overflow
    }
    const V y3 = y * y * y;
    y -= y * ((y3 - ax) / (2.0 * y3 + ax));
    return copysign_lanes(y, x);
}

// The real cube root of a finite x.
inline double cube_root(double x) {
    return cube_root_fast_serves(x) ? cube_root_fast(x) : std::cbrt(x);
}

}  // namespace tellurix::geodesy
