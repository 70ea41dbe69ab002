// Time scales and Earth-rotation angles of the update pipeline.  Templates
// on the lane type (src/time/lanes.hpp): double for one instant, a vector
// for several, with the same operations in every lane.
#pragma once

#include <cmath>

#include "../frames/sincos_pair.hpp"
#include "constants.hpp"
#include "lanes.hpp"

namespace tellurix {

// Mean obliquity of the ecliptic (rad), IAU 1980 (Lieske et al. 1977):
// 23.43929111 deg - 46.815" T - 0.00059" T^2 + 0.001813" T^3, T in Julian
// centuries of TT since J2000.0.  The constant term is the degree value
// 23.43929111 (84381.447996"), 4e-6" below the 84381.448" of ERFA's obl80.
template <class V>
inline V mean_obliquity_iau1980(V t_tt) {
    const V t = t_tt;
    return ((0.40909280420293637 - 0.00022696552481142927 * t) - 2.8604007185462624e-09 * (t * t)) +
           8.789672038515888e-09 * (t * t * t);
}

// fmod(g, 86400), bit for bit, without the library's bitwise long division.
// With |g| < 2^52 the quotient q = trunc(g / 86400) is exact or one too large
// in magnitude (when g / 86400 rounds up to a whole number), q * 86400 is an
// integer and exact, and g - q * 86400 is a multiple of ulp(g) no larger
// than |g|: representable, so the subtraction is exact, as fmod is.  Lanes
// beyond 2^52 (and NaN) take the library's fmod.
template <class V>
inline V remainder_of_day_seconds(V g) {
    const V q = trunc_small(g / SECONDS_PER_DAY);
    V r = g - q * SECONDS_PER_DAY;
    r = select(mask_and(g > 0.0, r < 0.0), g - (q - 1.0) * SECONDS_PER_DAY, r);
    r = select(mask_and(g < 0.0, r > 0.0), g - (q + 1.0) * SECONDS_PER_DAY, r);
    r = select(r == 0.0, sign_of(g), r);  // fmod's zero keeps the sign of g
    const auto large = mask_not(abs_lanes(g) < 4503599627370496.0);
    if (any_lane(large)) {
        for (int i = 0; i < kLaneCount<V>; ++i) {
            if (lane_set(large, i)) set_lane(r, i, std::fmod(lane(g, i), SECONDS_PER_DAY));
        }
    }
    return r;
}

// Greenwich mean sidereal time (rad), IAU 1982 (Aoki et al. 1982), from the
// UT1 Julian date.  fmod keeps the sign of the polynomial, so the result lies
// in [0, 2pi) after about 1999-12-31T17:21 UT1 and in (-2pi, 0] before.
template <class V>
inline V gmst_iau1982(V jd_ut1) {
    const V t = (jd_ut1 - JD_J2000) / DAYS_PER_JULIAN_CENTURY;
    // Seconds of time; the T coefficient folds in 876600 h of 3600 s per century.
    const V g = (0.093104 * (t * t) + (3164400184.812866 * t + 67310.54841)) - 6.2e-6 * (t * t * t);
    return (remainder_of_day_seconds(g) / SECONDS_PER_DAY * 2.0) * PI;
}

// The two factors the equation of the equinoxes needs besides sin(Om)
// (which the nutation series has): sin(2 Om) and cos(eps0).  One instant:
// both from one two-lane call, the library's for both if either is beyond
// the reduction.  Several: lane by lane, with `beyond` marking the lanes
// whose arguments the reduction cannot take.
template <class V>
struct EquinoxFactorsOf {
    V sin_2om, cos_eps0;
};
inline EquinoxFactorsOf<double> equinox_factors(double om, double mean_obliquity, bool& beyond) {
    const SinCos sc = sincos_pair(TwoArguments{2.0 * om, mean_obliquity});
    beyond = false;
    return {sc.sin[0], sc.cos[1]};
}
template <class V>
inline EquinoxFactorsOf<V> equinox_factors(V om, V mean_obliquity, MaskOf<V>& beyond) {
    const V om2 = 2.0 * om;
    beyond = mask_or(beyond_reduction(om2), beyond_reduction(mean_obliquity));
    return {sincos_reduced(om2).sin, sincos_reduced(mean_obliquity).cos};
}

// Greenwich apparent sidereal time (rad): GMST plus the equation of the
// equinoxes of IAU 1994 (IERS Conventions 1996), dpsi cos(eps0) with the two
// complementary node terms 0.00264" sin(Om) + 0.000063" sin(2 Om).  Not
// reduced to any interval.
template <class V>
inline V gast_iau1994(V gmst, V dpsi, V cos_eps0, V sin_om, V sin_2om) {
    return ((cos_eps0 * dpsi + gmst) + 1.279908118129175e-08 * sin_om) + 3.0543261909900767e-10 * sin_2om;
}

}  // namespace tellurix
