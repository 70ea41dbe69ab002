// The Sun's table evaluated: Chebyshev series in TT, the apparent place by
// the annual aberration, and the frame bias to J2000.

#include "ephemeris.hpp"

#include <cmath>

#include "ephemeris_lanes.hpp"
#include "ephemeris_paths.hpp"

namespace tellurix::sun {

double first_mjd_tt() { return table::kSunPositionFirstMjd; }
double end_mjd_tt() { return table::kSunPositionFirstMjd + table::kSunPositionIntervals * table::kSunPositionDays; }

void sun_icrf(double mjd_tt, bool apparent, double out[3]) { lanes::sun_icrf<double>(mjd_tt, apparent, out); }

void sun_icrf_many(const double* mjd_tt, std::size_t count, bool apparent, double* x, double* y, double* z) {
    TELLURIX_CALL_BEST_BUILD(sun_icrf_many, mjd_tt, count, apparent, x, y, z);
}

namespace {

// B = R1(-eta0) R2(xi0) R3(dalpha0) (IERS Conventions 2010, chapter 5), the
// rotations of axes R1(a) = [[1, 0, 0], [0, c, s], [0, -s, c]],
// R2(a) = [[c, 0, -s], [0, 1, 0], [s, 0, c]], R3(a) = [[c, s, 0], [-s, c, 0],
// [0, 0, 1]], multiplied out once.
struct FrameBias {
    double m[3][3];
};

FrameBias make_frame_bias() {
    constexpr double kMasToRad = 4.84813681109535993589914102357947975e-9;
    const double xi0 = -16.617 * kMasToRad, eta0 = -6.819 * kMasToRad, da0 = -14.6 * kMasToRad;
    const double r1[3][3] = {{1.0, 0.0, 0.0},
                             {0.0, std::cos(-eta0), std::sin(-eta0)},
                             {0.0, -std::sin(-eta0), std::cos(-eta0)}};
    const double r2[3][3] = {{std::cos(xi0), 0.0, -std::sin(xi0)}, {0.0, 1.0, 0.0}, {std::sin(xi0), 0.0, std::cos(xi0)}};
    const double r3[3][3] = {{std::cos(da0), std::sin(da0), 0.0}, {-std::sin(da0), std::cos(da0), 0.0}, {0.0, 0.0, 1.0}};
    double m[3][3] = {};
    FrameBias b{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += r2[i][k] * r3[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) b.m[i][j] += r1[i][k] * m[k][j];
    return b;
}

const FrameBias kFrameBias = make_frame_bias();

}  // namespace

void icrf_to_j2000(const double in[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = (kFrameBias.m[i][0] * in[0] + kFrameBias.m[i][1] * in[1]) + kFrameBias.m[i][2] * in[2];
}

}  // namespace tellurix::sun
