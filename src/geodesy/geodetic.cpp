#include "geodetic.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "../time/constants.hpp"
#include "elementary.hpp"
#include "norms.hpp"

namespace tellurix::geodesy {

namespace {

// Farther than this many equatorial radii the position's own direction is
// the normal to round-off, and the squares below would come near overflow.
constexpr double kFarInRadii = 1e20;

// The closed form squares and cubes xs, zs and e2 (the position in units of
// a, and the eccentricity squared) and takes products of those up to the
// twelfth power.  Where the largest of the three is at least this, every
// intermediate that matters stays within the double range (the smallest,
// r^3 and the discriminant, above 2^-900); below, the point and the
// eccentricity are scaled together by a power of two, which leaves the
// latitude as it is and scales the lengths (the foot point's parameter k,
// the distance d) by that power, exactly.
constexpr double kUnscaledFrom = 0x1p-64;

// The smallest normal double: e4 q below it is a subnormal product, too
// coarse to carry the point's height above the equatorial plane; the point
// is on the plane for the closed form (its distance from it is below 2^-447
// of the evolute's size).
constexpr double kSmallestNormal = 0x1p-1022;

// Longitude of (x, y) in (-pi, pi]; 0 on the axis.
double longitude_of(double x, double y) {
    if (x == 0.0 && y == 0.0) return 0.0;
    const double lon = arctangent2(y, x);
    return lon == -PI ? PI : lon;
}

// max(0, w) for a number w, inline (std::fmax is a library call).
inline double at_least_zero(double w) { return w > 0.0 ? w : 0.0; }

// Where the nearest point of the ellipsoid lies, for a position (xs, zs) in
// units of a (zs >= 0) on an ellipsoid of e2, e4 = e2^2 and e2m = 1 - e2
// (or a scaled copy of xs, zs, e2 and e4, with e2m as it is): sin_part and
// cos_part are proportional to the sine and cosine of its latitude; then,
// by the branch taken, k and hyp for the height a (1 - e2m / k) hyp, or the
// height's factor in the other two branches.
struct Foot {
    enum Kind { general, disc, centre } kind;
    double sin_part, cos_part;
    double k, hyp;
};

Foot foot_of(double xs, double zs, double e2, double e4, double e2m) {
    // Vermeille's p, q, r; Karney's S, T, u, v, w, k.
    const double p = xs * xs;
    const double q = e2m * zs * zs;
    const double r = (p + q - e4) / 6.0;
    Foot f;
    if (!(e4 * q < kSmallestNormal && r <= 0.0)) {
        const double S = e4 * p * q / 4.0;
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
        const double v = std::sqrt(u * u + e4 * q);
        const double uv = u < 0.0 ? e4 * q / (v - u) : u + v;  // u + v without cancelling
        const double w = at_least_zero(e2 * (uv - q) / (2.0 * v));
        const double k = uv / (std::sqrt(uv + w * w) + w);  // sqrt(u + v + w^2) - w
        const double k2 = k + e2;
        const double d = k * xs / k2;
        f.kind = Foot::general;
        f.sin_part = zs / k;
        f.cos_part = xs / k2;
        f.k = k;
        f.hyp = length2(d, zs);
    } else if (e2 > 0.0) {
        // On the equatorial disc within a e2 of the axis: the nearest points
        // of the ellipsoid are at tan^2 lat = (e4 - p) / (p (1 - e2)), at
        // the distance a (1 - e2) / sqrt(1 - e2 sin^2 lat).
        f.kind = Foot::disc;
        f.sin_part = std::sqrt((e4 - p) / e2m);
        f.cos_part = std::sqrt(p);
        f.k = f.hyp = 0.0;
    } else {
        // The centre of a sphere.
        f.kind = Foot::centre;
        f.sin_part = 1.0;
        f.cos_part = 0.0;
        f.k = f.hyp = 0.0;
    }
    return f;
}

// The binary exponent of x > 0: 2^(e - 1) <= x < 2^e.
int exponent_of(double x) {
    int e;
    std::frexp(x, &e);
    return e;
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
    const double xs = rho / e.a, zs = zabs / e.a;
    Foot f;
    double height;
    const double largest = xs > zs ? (xs > e.e2 ? xs : e.e2) : (zs > e.e2 ? zs : e.e2);
    if (largest >= kUnscaledFrom || (rho == 0.0 && zabs == 0.0 && e.e2 == 0.0)) {
        f = foot_of(xs, zs, e.e2, e.e4, e.e2m);
        height = f.kind == Foot::general ? e.a * ((1.0 - e.e2m / f.k) * f.hyp)
                 : f.kind == Foot::disc  ? -e.a * e.e2m * length2(f.sin_part, f.cos_part) / e.e2
                                         : -e.a;
    } else {
        // Near the centre of an ellipsoid whose eccentricity is small too:
        // scaled by 2^-m so that the largest of the three is about 1 (from
        // the exponents, as xs or zs may have underflowed).
        int m = INT_MIN;
        const int a_exponent = exponent_of(e.a);
        if (rho > 0.0) m = std::max(m, exponent_of(rho) - a_exponent);
        if (zabs > 0.0) m = std::max(m, exponent_of(zabs) - a_exponent);
        if (e.e2 > 0.0) m = std::max(m, exponent_of(e.e2));
        const double e2 = std::ldexp(e.e2, -m);
        f = foot_of(std::ldexp(rho, -m) / e.a, std::ldexp(zabs, -m) / e.a, e2, e2 * e2, e.e2m);
        // a (1 - e2m / k) hyp with k and hyp scaled by 2^-m: their ratio is
        // unscaled, hyp itself scaled back.
        height = f.kind == Foot::general ? e.a * (std::ldexp(f.hyp, m) - e.e2m * (f.hyp / f.k))
                 : f.kind == Foot::disc  ? -e.a * e.e2m * length2(f.sin_part, f.cos_part) / e2
                                         : -e.a;
    }
    g.lat = std::copysign(arctangent2(f.sin_part, f.cos_part), z);
    g.height = height;
    return g;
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
