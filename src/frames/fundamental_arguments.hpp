// Fundamental arguments of the IAU 1980 nutation series, in radians, not
// reduced modulo 2*pi.
#pragma once

namespace tellurix {

struct FundamentalArguments {
    double l;   // mean anomaly of the Moon
    double lp;  // mean anomaly of the Sun
    double f;   // mean argument of latitude of the Moon
    double d;   // mean elongation of the Moon from the Sun
    double om;  // mean longitude of the Moon's ascending node
};

// Mean longitude of the Moon's ascending node (rad) at t_tt Julian centuries
// of TT since J2000.0: the quartic of the IERS Conventions 2003 (Simon et al.
// 1994), 450160.398036" - 6962890.5431" T + 7.4722" T^2 + 0.007702" T^3
// - 0.00005939" T^4.  Shared by the nutation series and the equation of the
// equinoxes so both use the same bits.
double moon_node_longitude(double t_tt);

// All five arguments at t_tt.  l and l' are linear in days of TT
// (revolutions at J2000.0 plus revolutions per day); F, D and Omega are the
// quartics of the IERS Conventions 2003 (Simon et al. 1994).
FundamentalArguments fundamental_arguments(double t_tt);

}  // namespace tellurix
