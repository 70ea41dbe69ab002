#include "fundamental_arguments.hpp"

#include "../time/constants.hpp"

namespace tellurix {
namespace {

// (c1 T + c2 T^2 + c3 T^3 + c4 T^4 + c0) arcsec, in radians, with the
// operations in the order that reproduces the published values bit for bit.
double quartic_arcsec_to_rad(double t, double c0, double c1, double c2, double c3, double c4) {
    const double t2 = t * t;
    const double t3 = t * t * t;
    return ((((c3 * t2 + (c2 * t + c1)) + c4 * t3) * t) + c0) / ARCSEC_PER_RADIAN;
}

}  // namespace

double moon_node_longitude(double t_tt) {
    return quartic_arcsec_to_rad(t_tt, 450160.398036, -6962890.5431, 7.4722, 0.007702,
                                 -0.00005939);
}

FundamentalArguments fundamental_arguments(double t_tt) {
    const double days = DAYS_PER_JULIAN_CENTURY * t_tt;
    FundamentalArguments a;
    a.l = TWO_PI * (0.374897 + 0.03629164709 * days);
    a.lp = TWO_PI * (0.993126 + 0.0027377785 * days);
    a.f = quartic_arcsec_to_rad(t_tt, 335779.526232, 1739527262.8478, -12.7512, -0.001037,
                                0.00000417);
    a.d = quartic_arcsec_to_rad(t_tt, 1072260.70369, 1602961601.209, -6.3706, 0.006593,
                                -0.00003169);
    a.om = moon_node_longitude(t_tt);
    return a;
}

}  // namespace tellurix
