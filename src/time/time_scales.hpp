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

// fmod(g, 86400), the remainder with the sign of g, of g = 86400 k + s
// seconds, k a whole number of days (|k| < 2^52): g itself would round the
// fraction of the day that k and s hold exactly between them.  With
// s = 86400 q + r, r in [0, 86400), g = 86400 (k + q) + r, whose sign is
// that of k + q (exact, whole): fmod is r where k + q >= 0, else r - 86400
// (-0.0 where r is 0).  q = floor(s / 86400) is exact or one off (when
// s / 86400 rounds to a whole number), which the two selections mend;
// r = s - 86400 q is then exact for |s| < 2^52 (a multiple of ulp(s) no
// larger than max(|s|, 86400)), bar the rounding of s + 86400 for a tiny
// negative s, which moves r by at most half an ulp of 86400.  Lanes with
// |s| >= 2^52 (NaN too) take the library's fmod, whose result is exact.
template <class V>
inline V remainder_of_day_seconds(V k, V s) {
    V q = floor_small(s / SECONDS_PER_DAY);
    V r = s - q * SECONDS_PER_DAY;
    const auto large = mask_not(abs_lanes(s) < 4503599627370496.0);
    if (any_lane(large)) {
        for (int i = 0; i < kLaneCount<V>; ++i) {
            if (!lane_set(large, i)) continue;
            const double r_i = std::fmod(lane(s, i), SECONDS_PER_DAY);  // exact, the sign of s
            set_lane(r, i, r_i);
            // s - r_i is 86400 q, exact while |s| < 2^60 (the domain keeps
            // |s| below 2^56).
            set_lane(q, i, (lane(s, i) - r_i) / SECONDS_PER_DAY);
        }
    }
    const auto below = r < 0.0;
    r = select(below, r + SECONDS_PER_DAY, r);
    q = select(below, q - 1.0, q);
    const auto above = r >= SECONDS_PER_DAY;
    r = select(above, r - SECONDS_PER_DAY, r);
    q = select(above, q + 1.0, q);
    const V negative = select(r == 0.0, -V{}, r - SECONDS_PER_DAY);
    return select(k + q < 0.0, negative, r);
}

// Greenwich mean sidereal time (rad), IAU 1982 (Aoki et al. 1982), at
// ut1_seconds seconds of UT1 after 0h UTC of the day whose UTC Julian date
// at 0h is jd_0h (UtcDay; ut1_seconds = its seconds + UT1-UTC):
//   g = 67310.54841 + 3164400184.812866 T + 0.093104 T^2 - 6.2e-6 T^3  (s),
//   T = (jd_ut1 - 2451545.0) / 36525,
// with 3164400184.812866 T = 86400 (jd_ut1 - 2451545.0) + 8640184.812866 T
// (876600 h of 3600 s per century) taken apart so that the whole turns of
// the day drop out exactly: 86400 (jd_0h - 2451545.0) is 86400 k - 43200
// for the whole number k = jd_0h - 2451545.0 + 0.5, and the rest,
//   s = ut1_seconds + (67310.54841 - 43200) + 8640184.812866 T + ...,
// is a few million seconds at most in this millennium, rounded to 5e-10 s
// (3e-14 rad).  The angle follows UT1 to the nanosecond, where a one-double
// Julian date moves in steps of 40 us (3e-9 rad).  GMST is fmod(g, 86400)
// in radians: fmod keeps the sign of g, so the result lies in [0, 2pi)
// after about 1999-12-31T17:21 UT1 and in (-2pi, 0] before.
template <class V>
inline V gmst_iau1982(V jd_0h, V ut1_seconds) {
    const V days_0h = jd_0h - JD_J2000;  // a whole number and a half, exact
    const V t = (days_0h + ut1_seconds / SECONDS_PER_DAY) / DAYS_PER_JULIAN_CENTURY;
    const V s = ((8640184.812866 * t + 0.093104 * (t * t)) - 6.2e-6 * (t * t * t)) +
                (ut1_seconds + (67310.54841 - 43200.0));
    return (remainder_of_day_seconds(days_0h + 0.5, s) / SECONDS_PER_DAY * 2.0) * PI;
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
