/*
 * Evaluates the nutation series for one instant by two routes from the same fundamental arguments.
 * The fast one combines five sine and cosine pairs through the compile-time plan; the direct one
 * walks the run-time columns term by term. Only the latter reads those columns.
 */
#include "nutation.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "../time/constants.hpp"
#include "fundamental_arguments.hpp"
#include "nutation_series.hpp"

namespace tellurix {
namespace {

using nutation_series::kNutationRows;
using nutation_series::kNutationTermCount;
using nutation_series::tenth_mas_to_rad;

NutationTable make_table() {
    NutationTable t;
    // Must follow the order of a row's entries 0 to 8, the positions make_plan also reads.
    std::vector<double>* columns[9] = {&t.l_mult,     &t.lp_mult,   &t.f_mult,
                                       &t.d_mult,     &t.om_mult,   &t.dpsi_const,
                                       &t.dpsi_rate,  &t.deps_const, &t.deps_rate};
    for (int c = 0; c < 9; ++c) {
        columns[c]->resize(kNutationTermCount);
        for (int i = 0; i < kNutationTermCount; ++i) (*columns[c])[i] = kNutationRows[i][c];
    }
    return t;
}

const NutationTable kTable = make_table();

}  // namespace

const NutationTable& nutation_table() { return kTable; }

NutationAngles nutation_iau1980(double t_tt) {
    const FundamentalArguments a = fundamental_arguments(t_tt);
    SinCosOf<double> sc[5];
    // Comes back false for one instant, as sincos_pair itself turns to the library for large
    // arguments, so nothing needs recomputing.
    bool beyond;
    sincos_of_arguments(a, sc, beyond);
    const NutationAnglesOf<double> n = nutation_from_sincos(sc, t_tt);
    return {n.dpsi, n.deps};
}

NutationAngles nutation_iau1980_direct(double t_tt) {
    const FundamentalArguments a = fundamental_arguments(t_tt);
    const NutationTable& t = kTable;
    double dpsi = 0.0, deps = 0.0;
    for (int i = 0; i < kNutationTermCount; ++i) {
        // Multipliers 0, 0, 2, -2, 2, for example, give 2F - 2D + 2Om.
        const double theta = t.l_mult[i] * a.l + t.lp_mult[i] * a.lp + t.f_mult[i] * a.f +
                             t.d_mult[i] * a.d + t.om_mult[i] * a.om;
        dpsi += tenth_mas_to_rad(t.dpsi_const[i] + t.dpsi_rate[i] * t_tt) * std::sin(theta);
        deps += tenth_mas_to_rad(t.deps_const[i] + t.deps_rate[i] * t_tt) * std::cos(theta);
    }
    return {dpsi, deps};
}

}  // namespace tellurix
