// The Sun's table evaluated: Chebyshev series in TT, the apparent place by
// the annual aberration, and the frame bias to J2000.

#include "ephemeris.hpp"

#include <cmath>

namespace tellurix::sun {
namespace {

#include "sun_table.inc"

constexpr double kSpeedOfLightKmS = 299792.458;  // IAU 1976, exact
constexpr double kSecondsPerDay = 86400.0;
constexpr int kPositionTerms = kSunPositionDegree + 1;
constexpr int kVelocityTerms = kSunVelocityDegree + 1;
static_assert(kSunVelocityFirstMjd <= kSunPositionFirstMjd &&
                  kSunVelocityFirstMjd + kSunVelocityIntervals * kSunVelocityDays >=
                      kSunPositionFirstMjd + kSunPositionIntervals * kSunPositionDays,
              "the velocity series cover the position's span");

// The interval of a series that holds mjd (within its span), and the
// argument x in [-1, 1] there.
int interval_of(double mjd, double first, double days, int intervals, double& x) {
    const double at = (mjd - first) / days;
    // at is in [0, intervals] for an mjd the caller checked; the end of
    // the span belongs to the last interval.
    int k = static_cast<int>(at);
    if (k > intervals - 1) k = intervals - 1;
    if (k < 0) k = 0;
    x = 2.0 * (at - k) - 1.0;
    return k;
}

// The Sun's astrometric position (km) and, where rate is not null, its
// rate (km/s), from the position series.
void position_series(double mjd_tt, double p[3], double* rate) {
    double x;
    const int k = interval_of(mjd_tt, kSunPositionFirstMjd, kSunPositionDays, kSunPositionIntervals, x);
    // T_j(x) and dT_j/dx by their recurrences.
    double t[kPositionTerms], d[kPositionTerms];
    t[0] = 1.0;
    t[1] = x;
    d[0] = 0.0;
    d[1] = 1.0;
    for (int j = 2; j < kPositionTerms; ++j) {
        t[j] = 2.0 * x * t[j - 1] - t[j - 2];
        d[j] = 2.0 * t[j - 1] + 2.0 * x * d[j - 1] - d[j - 2];
    }
    const double* c = kSunPositionCoefficients + static_cast<long>(k) * 3 * kPositionTerms;
    // dx/dt: the interval's days in seconds over 2.
    const double per_second = 2.0 / (kSunPositionDays * kSecondsPerDay);
    for (int axis = 0; axis < 3; ++axis, c += kPositionTerms) {
        // Summed from the smallest terms up.
        double s = 0.0, r = 0.0;
        for (int j = kPositionTerms - 1; j >= 0; --j) {
            s += c[j] * t[j];
            r += c[j] * d[j];
        }
        p[axis] = s;
        if (rate) rate[axis] = r * per_second;
    }
}

void sun_velocity(double mjd_tt, double v[3]) {
    double x;
    const int k = interval_of(mjd_tt, kSunVelocityFirstMjd, kSunVelocityDays, kSunVelocityIntervals, x);
    double t[kVelocityTerms];
    t[0] = 1.0;
    t[1] = x;
    for (int j = 2; j < kVelocityTerms; ++j) t[j] = 2.0 * x * t[j - 1] - t[j - 2];
    const double* c = kSunVelocityCoefficients + static_cast<long>(k) * 3 * kVelocityTerms;
    for (int axis = 0; axis < 3; ++axis, c += kVelocityTerms) {
        double s = 0.0;
        for (int j = kVelocityTerms - 1; j >= 0; --j) s += c[j] * t[j];
        v[axis] = s;
    }
}

}  // namespace

double first_mjd_tt() { return kSunPositionFirstMjd; }
double end_mjd_tt() { return kSunPositionFirstMjd + kSunPositionIntervals * kSunPositionDays; }

void sun_icrf(double mjd_tt, bool apparent, double out[3]) {
    double p[3], rate[3];
    position_series(mjd_tt, p, apparent ? rate : nullptr);
    if (!apparent) {
        for (int i = 0; i < 3; ++i) out[i] = p[i];
        return;
    }
    // The Earth's barycentric velocity: the Sun's less the rate of the
    // geocentric position (the light time's own rate, below 2e-6, neglected).
    double vs[3], ve[3];
    sun_velocity(mjd_tt, vs);
    for (int i = 0; i < 3; ++i) ve[i] = vs[i] - rate[i];
    // The aberration of light, relativistic (Kaplan et al. 1989, AJ 97,
    // 1197, eq. 8; NOVAS's aberration()): p' = (p / gamma + (1 + beta cos d
    // / (1 + 1 / gamma)) tau v) / (1 + beta cos d), tau = |p| / c.
    const double distance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double speed = std::sqrt(ve[0] * ve[0] + ve[1] * ve[1] + ve[2] * ve[2]);
    const double tau = distance / kSpeedOfLightKmS;
    const double beta = speed / kSpeedOfLightKmS;
    const double cosd = (p[0] * ve[0] + p[1] * ve[1] + p[2] * ve[2]) / (distance * speed);
    const double gamma_inverse = std::sqrt(1.0 - beta * beta);
    const double bc = beta * cosd;
    const double q = (1.0 + bc / (1.0 + gamma_inverse)) * tau;
    const double r = 1.0 + bc;
    for (int i = 0; i < 3; ++i) out[i] = (gamma_inverse * p[i] + q * ve[i]) / r;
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
