#include "node_ring.hpp"

#include <cmath>

#include "../time/constants.hpp"

namespace tellurix::passes {

namespace {

// The Earth's gravitational parameter, km^3/s^2 (WGS 84, NIMA TR8350.2,
// 3rd ed., 2000, table 3.1).  It sets only the sampling step.
constexpr double kMuKm3PerS2 = 398600.4418;

// The step as a fraction of the orbit's time at its perigee angular speed.
constexpr double kStepsPerTurn = 20.0;
// The largest distance (km) allowed between the interpolant of the Kepler
// orbit through a satellite's state and that orbit.
constexpr double kInterpolationErrorKm = 1e-6;

double norm3(const double a[3]) { return std::sqrt((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2]); }

// The position in its plane (x towards perigee, km) of the Kepler orbit of
// semi-major axis a (km), eccentricity e < 1 and mean motion n (rad/s), t
// seconds after perigee: Kepler's equation M = E - e sin E by Newton steps
// kept inside [M - e, M + e], where E lies since |E - M| = |e sin E| <= e,
// to 1e-12 rad (some 1e-8 km on the orbits here, far below the distances
// measured with it).
void kepler_position(double a, double e, double n, double t, double& x, double& y) {
    const double m = n * t;
    double lo = m - e, hi = m + e, big_e = m;
    for (int i = 0; i < 60; ++i) {
        const double f = big_e - e * std::sin(big_e) - m;
        if (f > 0.0) {
            hi = big_e;
        } else {
            lo = big_e;
        }
        double next = big_e - f / (1.0 - e * std::cos(big_e));
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        const bool done = std::fabs(next - big_e) <= 1e-12 * (1.0 + std::fabs(big_e));
        big_e = next;
        if (done) break;
    }
    x = a * (std::cos(big_e) - e);
    y = a * std::sqrt((1.0 - e) * (1.0 + e)) * std::sin(big_e);
}

// The largest distance (km) between the Kepler orbit (a, e, n) and the
// polynomial of degree 11 through its positions at twelve nodes step
// seconds apart, on the interval between the sixth and seventh node, with
// the perigee at the middle, at a quarter or at the start of that
// interval, where the interpolant is worst (Runge's error grows with the
// derivatives of the motion, largest at perigee); sampled at a quarter,
// the middle and three quarters of the interval.  Barycentric form for
// equispaced nodes (Berrut and Trefethen 2004, SIAM Review 46, 501): the
// weights (-1)^i C(11, i).
double interpolation_error(double a, double e, double n, double step) {
    static constexpr double kWeights[2 * kNodesPerSide] = {1.0,    -11.0, 55.0,  -165.0, 330.0, -462.0,
                                                           462.0, -330.0, 165.0, -55.0,  11.0,  -1.0};
    static constexpr double kPhases[3] = {0.5, 0.25, 0.0};
    static constexpr double kPoints[3] = {0.25, 0.5, 0.75};
    double worst = 0.0;
    for (double phase : kPhases) {
        double x[2 * kNodesPerSide], y[2 * kNodesPerSide];
        for (int i = 0; i < 2 * kNodesPerSide; ++i) {
            kepler_position(a, e, n, (static_cast<double>(i - (kNodesPerSide - 1)) - phase) * step, x[i], y[i]);
        }
        for (double u : kPoints) {
            double sum = 0.0, sx = 0.0, sy = 0.0;
            for (int i = 0; i < 2 * kNodesPerSide; ++i) {
                const double c = kWeights[i] / (u - static_cast<double>(i - (kNodesPerSide - 1)));
                sum += c;
                sx += c * x[i];
                sy += c * y[i];
            }
            double tx, ty;
            kepler_position(a, e, n, (u - phase) * step, tx, ty);
            const double d = std::hypot(sx / sum - tx, sy / sum - ty);
            if (!(d <= worst)) worst = d;  // NaN wins
        }
    }
    return worst;
}

}  // namespace

std::int64_t sampling_step_seconds(const double r[3], const double v[3]) {
    const double h[3] = {r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2], r[0] * v[1] - r[1] * v[0]};
    const double momentum = norm3(h), radius = norm3(r), speed = norm3(v);
    const double energy = 0.5 * speed * speed - kMuKm3PerS2 / radius;
    // e^2 = 1 + 2 E h^2 / mu^2, r_p = (h^2 / mu) / (1 + e), and the angular
    // speed at perigee h / r_p^2.
    const double e2 = 1.0 + 2.0 * energy * (momentum / kMuKm3PerS2) * (momentum / kMuKm3PerS2);
    const double e = e2 > 0.0 ? std::sqrt(e2) : 0.0;
    const double perigee = (momentum * momentum / kMuKm3PerS2) / (1.0 + e);
    const double rate = momentum / (perigee * perigee);
    const double target = TWO_PI / (kStepsPerTurn * rate);  // s; NaN or 0 where rate is not finite and > 0
    std::int64_t step = kMaxStepSeconds;
    while (step > kMinStepSeconds && !(static_cast<double>(step) <= target)) step /= 2;
    // A bound orbit: halved until the interpolant of its Kepler orbit is
    // within kInterpolationErrorKm near perigee.
    if (energy < 0.0 && e < 1.0) {
        const double a = -kMuKm3PerS2 / (2.0 * energy);
        const double n = std::sqrt(kMuKm3PerS2 / a) / a;
        while (step > kMinStepSeconds &&
               !(interpolation_error(a, e, n, static_cast<double>(step)) <= kInterpolationErrorKm)) {
            step /= 2;
        }
    }
    return step;
}

}  // namespace tellurix::passes
