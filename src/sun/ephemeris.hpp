// The geocentric Sun from a table compiled into the module, made from JPL's
// DE421 by tools/make_sun_table.py (data/sun_de421.csv, data/README.md).
//
// The table holds Chebyshev series in TT (the tool took TDB - TT into
// them) of the Sun's astrometric geocentric position, light time applied
// (km, ICRF), and of the Earth's barycentric velocity (km/s, ICRF); the
// apparent place adds the annual aberration to the first from the second
// (IERS Conventions 2010, and Kaplan et al. 1989, AJ 97, 1197: the
// relativistic formula of the NOVAS library).
#pragma once

#include <cstddef>

namespace tellurix::sun {

// The instants the Sun is given for: UTC from 1900-01-01 0h to the end of
// 2050-12-31, decided on the UTC calendar year (exact to the nanosecond,
// where a modified Julian date is not).  The table itself runs in TT from
// a week before to a week after, whole days of its intervals.
inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2050;
inline constexpr const char* kSpanText = "1900-01-01 to 2050-12-31 (UTC)";
inline bool covers_utc_year(int year) { return year >= kFirstYear && year <= kLastYear; }

// The span of the table, modified Julian dates of TT.
double first_mjd_tt();
double end_mjd_tt();

// The Sun's geocentric position at TT (modified Julian date), km, in ICRF:
// astrometric (light time only) or apparent (light time and annual
// aberration).  An mjd_tt outside the table's span is read on its first or
// last interval (or its first for a NaN), never past it: callers keep to
// the span (covers_utc_year, or the clamp of the searches' nodes).
void sun_icrf(double mjd_tt, bool apparent, double out[3]);

// sun_icrf for count instants into the runs x, y, z, on lanes (two of the
// baseline instruction set, four of AVX2 where the processor has it), each
// with the bits of sun_icrf.
void sun_icrf_many(const double* mjd_tt, std::size_t count, bool apparent, double* x, double* y, double* z);

// From ICRF (GCRS axes) to the mean equator and equinox of J2000.0 of the
// frame chain: the IERS frame bias (IERS Conventions 2010, eq. 5.21 with
// xi0 = -16.617 mas, eta0 = -6.819 mas, dalpha0 = -14.6 mas).
void icrf_to_j2000(const double in[3], double out[3]);

}  // namespace tellurix::sun
