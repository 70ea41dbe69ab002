#include "time_scales.hpp"

#include <cmath>

#include "../frames/fundamental_arguments.hpp"
#include "constants.hpp"

namespace tellurix {

double mean_obliquity_iau1980(double t_tt) {
    const double t = t_tt;
    return ((0.40909280420293637 - 0.00022696552481142927 * t) - 2.8604007185462624e-09 * (t * t)) +
           8.789672038515888e-09 * (t * t * t);
}

double gmst_iau1982(double jd_ut1) {
    const double t = (jd_ut1 - JD_J2000) / DAYS_PER_JULIAN_CENTURY;
    // Seconds of time; the T coefficient folds in 876600 h of 3600 s per century.
    const double g = (0.093104 * (t * t) + (3164400184.812866 * t + 67310.54841)) - 6.2e-6 * (t * t * t);
    return (std::fmod(g, SECONDS_PER_DAY) / SECONDS_PER_DAY * 2.0) * PI;
}

double gast_iau1994(double gmst, double dpsi, double mean_obliquity, double t_tt) {
    const double om = moon_node_longitude(t_tt);
    return ((std::cos(mean_obliquity) * dpsi + gmst) + 1.279908118129175e-08 * std::sin(om)) +
           3.0543261909900767e-10 * std::sin(2.0 * om);
}

}  // namespace tellurix
