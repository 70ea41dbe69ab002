#include "time_scales.hpp"

#include <cmath>

#include "../frames/fundamental_arguments.hpp"
#include "constants.hpp"

namespace tellurix {
namespace {

// fmod(g, 86400), bit for bit, without the library's bitwise long division.
// With |g| < 2^52 the quotient q = trunc(g / 86400) is exact or one too large
// in magnitude (when g / 86400 rounds up to a whole number), q * 86400 is an
// integer and exact, and g - q * 86400 is a multiple of ulp(g) no larger
// than |g|: representable, so the subtraction is exact, as fmod is.
double remainder_of_day_seconds(double g) {
    if (!(std::fabs(g) < 4503599627370496.0)) return std::fmod(g, SECONDS_PER_DAY);
    const double q = std::trunc(g / SECONDS_PER_DAY);
    double r = g - q * SECONDS_PER_DAY;
    if (g > 0.0 && r < 0.0) r = g - (q - 1.0) * SECONDS_PER_DAY;
    if (g < 0.0 && r > 0.0) r = g - (q + 1.0) * SECONDS_PER_DAY;
    return r == 0.0 ? std::copysign(0.0, g) : r;  // fmod's zero keeps the sign of g
}

}  // namespace

double mean_obliquity_iau1980(double t_tt) {
    const double t = t_tt;
    return ((0.40909280420293637 - 0.00022696552481142927 * t) - 2.8604007185462624e-09 * (t * t)) +
           8.789672038515888e-09 * (t * t * t);
}

double gmst_iau1982(double jd_ut1) {
    const double t = (jd_ut1 - JD_J2000) / DAYS_PER_JULIAN_CENTURY;
    // Seconds of time; the T coefficient folds in 876600 h of 3600 s per century.
    const double g = (0.093104 * (t * t) + (3164400184.812866 * t + 67310.54841)) - 6.2e-6 * (t * t * t);
    return (remainder_of_day_seconds(g) / SECONDS_PER_DAY * 2.0) * PI;
}

double gast_iau1994(double gmst, double dpsi, double mean_obliquity, double t_tt) {
    const double om = moon_node_longitude(t_tt);
    return ((std::cos(mean_obliquity) * dpsi + gmst) + 1.279908118129175e-08 * std::sin(om)) +
           3.0543261909900767e-10 * std::sin(2.0 * om);
}

}  // namespace tellurix
