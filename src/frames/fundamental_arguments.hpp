// Fundamental arguments of the IAU 1980 nutation series, in radians, not
// reduced modulo 2*pi.  Templates on the lane type (src/time/lanes.hpp):
// double for one instant, a vector for several, with the same operations.
#pragma once

#include "../time/constants.hpp"
#include "../time/lanes.hpp"

namespace tellurix {

template <class V>
struct FundamentalArgumentsOf {
    V l;   // mean anomaly of the Moon
    V lp;  // mean anomaly of the Sun
    V f;   // mean argument of latitude of the Moon
    V d;   // mean elongation of the Moon from the Sun
    V om;  // mean longitude of the Moon's ascending node
};
using FundamentalArguments = FundamentalArgumentsOf<double>;

// (c1 T + c2 T^2 + c3 T^3 + c4 T^4 + c0) arcsec, in radians, with the
// operations in the order that reproduces the published values bit for bit.
template <class V>
inline V quartic_arcsec_to_rad(V t, double c0, double c1, double c2, double c3, double c4) {
    const V t2 = t * t;
    const V t3 = t * t * t;
    return ((((c3 * t2 + (c2 * t + c1)) + c4 * t3) * t) + c0) / ARCSEC_PER_RADIAN;
}

// Mean longitude of the Moon's ascending node (rad) at t_tt Julian centuries
// of TT since J2000.0: the quartic of the IERS Conventions 2003 (Simon et al.
// 1994), 450160.398036" - 6962890.5431" T + 7.4722" T^2 + 0.007702" T^3
// - 0.00005939" T^4.  Shared by the nutation series and the equation of the
// equinoxes so both use the same bits.
template <class V>
inline V moon_node_longitude(V t_tt) {
    return quartic_arcsec_to_rad(t_tt, 450160.398036, -6962890.5431, 7.4722, 0.007702, -0.00005939);
}

// All five arguments at t_tt.  l and l' are linear in days of TT
// (revolutions at J2000.0 plus revolutions per day); F, D and Omega are the
// quartics of the IERS Conventions 2003 (Simon et al. 1994).
template <class V>
inline FundamentalArgumentsOf<V> fundamental_arguments(V t_tt) {
    const V days = DAYS_PER_JULIAN_CENTURY * t_tt;
    FundamentalArgumentsOf<V> a;
    a.l = TWO_PI * (0.374897 + 0.03629164709 * days);
    a.lp = TWO_PI * (0.993126 + 0.0027377785 * days);
    a.f = quartic_arcsec_to_rad(t_tt, 335779.526232, 1739527262.8478, -12.7512, -0.001037, 0.00000417);
    a.d = quartic_arcsec_to_rad(t_tt, 1072260.70369, 1602961601.209, -6.3706, 0.006593, -0.00003169);
    a.om = moon_node_longitude(t_tt);
    return a;
}

}  // namespace tellurix
