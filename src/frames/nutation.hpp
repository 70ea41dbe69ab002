// The IAU 1980 theory of nutation (Wahr 1981; Seidelmann 1982; Explanatory
// Supplement to the Astronomical Almanac 1992, table 3.222.1): 106 periodic
// terms in longitude and obliquity.
#pragma once

#include <cstddef>
#include <vector>

namespace tellurix {

// The series as nine columns of 106 values, rows by decreasing magnitude of
// dpsi_const.  Multipliers are whole numbers stored as doubles; coefficients
// in 0.0001 arcsec, rates in 0.0001 arcsec per Julian century.  Copied from
// the compiled-in rows when the library is loaded, never written afterwards.
struct NutationTable {
    std::vector<double> l_mult, lp_mult, f_mult, d_mult, om_mult;
    std::vector<double> dpsi_const, dpsi_rate, deps_const, deps_rate;
};

const NutationTable& nutation_table();

struct NutationAngles {
    double dpsi;  // nutation in longitude, rad
    double deps;  // nutation in obliquity, rad
};

// Nutation at t_tt Julian centuries of TT since J2000.0.  The sine and cosine
// of every term's argument come from those of the five fundamental arguments
// by angle addition: five sin/cos pairs instead of 106.  Agrees with
// nutation_iau1980_direct within 1e-15 rad for |t_tt| <= 10.  No allocation.
NutationAngles nutation_iau1980(double t_tt);

// nutation_iau1980 of each of count dates, several at once (four with AVX2
// where the processor has it, else two): out[i] is nutation_iau1980(t_tt[i])
// bit for bit.  Defined in nutation_many.cpp, which the native test and the
// native benchmark build; the module's batched update evaluates the series
// itself.
void nutation_iau1980_many(const double* t_tt, std::size_t count, NutationAngles* out);

// The same series with one sine and one cosine per term, each term's
// argument formed as l_mult*l + lp_mult*l' + f_mult*F + d_mult*D + om_mult*Om.
// The reference against which the fast form is checked.
NutationAngles nutation_iau1980_direct(double t_tt);

}  // namespace tellurix
