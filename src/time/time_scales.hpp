// Time scales and Earth-rotation angles of the update pipeline.
#pragma once

namespace tellurix {

// Mean obliquity of the ecliptic (rad), IAU 1980 (Lieske et al. 1977):
// 23.43929111 deg - 46.815" T - 0.00059" T^2 + 0.001813" T^3, T in Julian
// centuries of TT since J2000.0.  The constant term is the degree value
// 23.43929111 (84381.447996"), 4e-6" below the 84381.448" of ERFA's obl80.
double mean_obliquity_iau1980(double t_tt);

// Greenwich mean sidereal time (rad), IAU 1982 (Aoki et al. 1982), from the
// UT1 Julian date.  fmod keeps the sign of the polynomial, so the result lies
// in [0, 2pi) after about 1999-12-31T17:21 UT1 and in (-2pi, 0] before.
double gmst_iau1982(double jd_ut1);

// Greenwich apparent sidereal time (rad): GMST plus the equation of the
// equinoxes of IAU 1994 (IERS Conventions 1996), dpsi cos(eps0) with the two
// complementary node terms 0.00264" sin(Om) + 0.000063" sin(2 Om).  Not
// reduced to any interval.
double gast_iau1994(double gmst, double dpsi, double mean_obliquity, double t_tt);

}  // namespace tellurix
