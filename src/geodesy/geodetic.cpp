#include "geodetic.hpp"

#include <cmath>

#include "elementary.hpp"
#include "norms.hpp"

namespace tellurix::geodesy {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Farther than this many equatorial radii the position's own direction is
// the normal to round-off, and the squares below would come near overflow.
constexpr double kFarInRadii = 1e20;

// Longitude of (x, y) in (-pi, pi]; 0 on the axis.
double longitude_of(double x, double y) {
    if (x == 0.0 && y == 0.0) return 0.0;
    const double lon = arctangent2(y, x);
    return lon == -kPi ? kPi : lon;
}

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
        const double w = std::fmax(0.0, e.e2 * (uv - q) / (2.0 * v));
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

void position_of(const Ellipsoid& e, double lat, double lon, double height, double out[3]) {
    const double sin_lat = std::sin(lat), cos_lat = std::cos(lat);
    const double n = e.a / std::sqrt(1.0 - e.e2 * sin_lat * sin_lat);  // prime-vertical radius
    const double across = (n + height) * cos_lat;
    out[0] = across * std::cos(lon);
    out[1] = across * std::sin(lon);
    out[2] = (n * e.e2m + height) * sin_lat;
}

}  // namespace tellurix::geodesy
