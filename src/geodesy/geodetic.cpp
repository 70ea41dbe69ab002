#include "geodetic.hpp"

#include <cmath>

#include "../time/constants.hpp"
#include "elementary.hpp"
#include "norms.hpp"

namespace tellurix::geodesy {

namespace {

// Farther than this many equatorial radii the position's own direction is
// the normal to round-off, and the squares below would come near overflow.
constexpr double kFarInRadii = 1e20;

// Longitude of (x, y) in (-pi, pi]; 0 on the axis.
double longitude_of(double x, double y) {
    if (x == 0.0 && y == 0.0) return 0.0;
    const double lon = arctangent2(y, x);
    return lon == -PI ? PI : lon;
}

// max(0, w) for a number w, inline (std::fmax is a library call).
inline double at_least_zero(double w) { return w > 0.0 ? w : 0.0; }

}  // namespace

Geodetic geodetic_of(const Ellipsoid& e, double x, double y, double z) {
    Geodetic g;
    g.lon = longitude_of(x, y);
    const double rho = length2(x, y);  // distance from the axis
    const double zabs = std::fabs(z);
    if (rho > kFarInRadii * e.a || zabs > kFarInRadii * e.a) {
        const double lat = arctangent2(zabs, rho);
        const double s = std::sin(lat), c = std::cos(lat);
        g.lat = std::copysign(lat, z);
        g.height = (rho * c + zabs * s) - e.a * std::sqrt(1.0 - e.e2 * s * s);
        return g;
    }
    // In units of a (Vermeille's p, q, r; Karney's S, T, u, v, w, k).
    const double xs = rho / e.a, zs = zabs / e.a;
    const double p = xs * xs;
    const double q = e.e2m * zs * zs;
    const double r = (p + q - e.e4) / 6.0;
    double sin_part, cos_part;  // proportional to sin lat and cos lat
    if (!(e.e4 * q == 0.0 && r <= 0.0)) {
        const double S = e.e4 * p * q / 4.0;
        const double r2 = r * r, r3 = r * r2;
        const double disc = S * (2.0 * r3 + S);
        double u = r;
        if (disc >= 0.0) {
            // Vermeille's root of the cubic, T^3 = S + r^3 +- sqrt(disc), the
            // sign of S + r^3 taken so as not to cancel; the other sign gives
            // r^2 / T, so T + r^2 / T is the same either way.
            double t3 = S + r3;
            t3 += t3 < 0.0 ? -std::sqrt(disc) : std::sqrt(disc);
            const double t = cube_root(t3);
            u += t + (t != 0.0 ? r2 / t : 0.0);
        } else {
            // Inside the evolute (r < 0): three real roots, the one wanted
            // by its cosine.
            const double angle = arctangent2(std::sqrt(-disc), -(S + r3));
            u += 2.0 * r * std::cos(angle / 3.0);
        }
        const double v = std::sqrt(u * u + e.e4 * q);
        const double uv = u < 0.0 ? e.e4 * q / (v - u) : u + v;  // u + v without cancelling
        const double w = at_least_zero(e.e2 * (uv - q) / (2.0 * v));
        const double k = uv / (std::sqrt(uv + w * w) + w);  // sqrt(u + v + w^2) - w
        const double k2 = k + e.e2;
        const double d = k * xs / k2;
        sin_part = zs / k;
        cos_part = xs / k2;
        g.height = e.a * ((1.0 - e.e2m / k) * length2(d, zs));
    } else if (e.e2 > 0.0) {
        // On the equatorial disc within a e2 of the axis: the nearest points
        // of the ellipsoid are at tan^2 lat = (e4 - p) / (p (1 - e2)), at
        // the distance a (1 - e2) / sqrt(1 - e2 sin^2 lat).
        sin_part = std::sqrt((e.e4 - p) / e.e2m);
        cos_part = std::sqrt(p);
        g.height = -e.a * e.e2m * length2(sin_part, cos_part) / e.e2;
    } else {
        // The centre of a sphere.
        sin_part = 1.0;
        cos_part = 0.0;
        g.height = -e.a;
    }
    g.lat = std::copysign(arctangent2(sin_part, cos_part), z);
    return g;
}

void geodetic_of_4(const Ellipsoid& e, const double* xyz, Geodetic out[4]) {
    // geodetic_of's usual path (outside the evolute, off the axis, u >= 0,
    // nothing huge or tiny) step by step across four points, so that their
    // chains of divisions and square roots overlap in the pipeline instead
    // of waiting on each other; the same operations in the same order, so
    // the same bits. A point off that path is done again by geodetic_of.
    constexpr int kLanes = 4;
    double x[kLanes], y[kLanes], z[kLanes], xs[kLanes], zs[kLanes], p[kLanes], q[kLanes], r[kLanes];
    double t3[kLanes], r2[kLanes], u[kLanes], uv[kLanes], v[kLanes], k[kLanes], sin_part[kLanes],
        cos_part[kLanes], d[kLanes];
    bool ok[kLanes];
    for (int i = 0; i < kLanes; ++i) {
        x[i] = xyz[3 * i];
        y[i] = xyz[3 * i + 1];
        z[i] = xyz[3 * i + 2];
        const double s2 = x[i] * x[i] + y[i] * y[i];
        const double rho = std::sqrt(s2);
        const double zabs = std::fabs(z[i]);
        ok[i] = s2 > kSquaresLow && s2 < kSquaresHigh && rho <= kFarInRadii * e.a && zabs <= kFarInRadii * e.a &&
                arctangent2_fast_serves(y[i], x[i]);
        out[i].lon = arctangent2_fast(y[i], x[i]);
        out[i].lon = out[i].lon == -PI ? PI : out[i].lon;
        xs[i] = rho / e.a;
        zs[i] = zabs / e.a;
        p[i] = xs[i] * xs[i];
        q[i] = e.e2m * zs[i] * zs[i];
        r[i] = (p[i] + q[i] - e.e4) / 6.0;
    }
    for (int i = 0; i < kLanes; ++i) {
        const double S = e.e4 * p[i] * q[i] / 4.0;
        r2[i] = r[i] * r[i];
        const double r3 = r[i] * r2[i];
        const double disc = S * (2.0 * r3 + S);
        ok[i] = ok[i] && !(e.e4 * q[i] == 0.0 && r[i] <= 0.0) && disc >= 0.0;
        t3[i] = S + r3;
        const double root = std::sqrt(disc > 0.0 ? disc : 0.0);
        t3[i] += t3[i] < 0.0 ? -root : root;
        ok[i] = ok[i] && cube_root_fast_serves(t3[i]);
    }
    for (int i = 0; i < kLanes; ++i) {
        const double t = cube_root_fast(t3[i]);
        u[i] = r[i] + (t + r2[i] / t);
        ok[i] = ok[i] && u[i] >= 0.0;
    }
    for (int i = 0; i < kLanes; ++i) {
        v[i] = std::sqrt(u[i] * u[i] + e.e4 * q[i]);
        uv[i] = u[i] + v[i];
    }
    for (int i = 0; i < kLanes; ++i) {
        const double w = at_least_zero(e.e2 * (uv[i] - q[i]) / (2.0 * v[i]));
        k[i] = uv[i] / (std::sqrt(uv[i] + w * w) + w);
    }
    for (int i = 0; i < kLanes; ++i) {
        const double k2 = k[i] + e.e2;
        d[i] = k[i] * xs[i] / k2;
        sin_part[i] = zs[i] / k[i];
        cos_part[i] = xs[i] / k2;
    }
    for (int i = 0; i < kLanes; ++i) {
        const double s2 = d[i] * d[i] + zs[i] * zs[i];
        ok[i] = ok[i] && s2 > kSquaresLow && s2 < kSquaresHigh && arctangent2_fast_serves(sin_part[i], cos_part[i]);
        out[i].height = e.a * ((1.0 - e.e2m / k[i]) * std::sqrt(s2));
        out[i].lat = std::copysign(arctangent2_fast(sin_part[i], cos_part[i]), z[i]);
    }
    for (int i = 0; i < kLanes; ++i) {
        if (!ok[i]) out[i] = geodetic_of(e, x[i], y[i], z[i]);
    }
}

void position_of(const Ellipsoid& e, const Direction& d, double height, double out[3]) {
    const double n = e.a / std::sqrt(1.0 - e.e2 * d.sin_lat * d.sin_lat);  // prime-vertical radius
    const double across = (n + height) * d.cos_lat;
    out[0] = across * d.cos_lon;
    out[1] = across * d.sin_lon;
    out[2] = (n * e.e2m + height) * d.sin_lat;
}

void position_of(const Ellipsoid& e, double lat, double lon, double height, double out[3]) {
    position_of(e, direction_of(lat, lon), height, out);
}

}  // namespace tellurix::geodesy
