#include "station.hpp"

#include <cmath>

#include "../time/constants.hpp"
#include "elementary.hpp"
#include "geodetic.hpp"
#include "norms.hpp"

namespace tellurix::geodesy {

namespace {

inline double dot(const double a[3], const double b[3]) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

void enu_basis(const Direction& d, double east[3], double north[3], double up[3]) {
    const double sin_lat = d.sin_lat, cos_lat = d.cos_lat, sin_lon = d.sin_lon, cos_lon = d.cos_lon;
    east[0] = -sin_lon;
    east[1] = cos_lon;
    east[2] = 0.0;
    north[0] = -sin_lat * cos_lon;
    north[1] = -sin_lat * sin_lon;
    north[2] = cos_lat;
    up[0] = cos_lat * cos_lon;
    up[1] = cos_lat * sin_lon;
    up[2] = sin_lat;
}

}  // namespace

void enu_basis(double lat, double lon, double east[3], double north[3], double up[3]) {
    enu_basis(direction_of(lat, lon), east, north, up);
}

Station station_at(const Ellipsoid& e, double lat, double lon, double height) {
    // One sine and cosine of each angle for both the position and the basis.
    const Direction d = direction_of(lat, lon);
    Station s;
    position_of(e, d, height, s.position);
    enu_basis(d, s.east, s.north, s.up);
    return s;
}

void local_direction_of(const Station& s, const double v[3], double out[3]) {
    out[0] = dot(s.east, v);
    out[1] = dot(s.north, v);
    out[2] = dot(s.up, v);
}

void local_of(const Station& s, const double r[3], double out[3]) {
    const double d[3] = {r[0] - s.position[0], r[1] - s.position[1], r[2] - s.position[2]};
    local_direction_of(s, d, out);
}

namespace {

constexpr int kDownscaleExponent = 64;

inline bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

int scaled_local_of(const Station& s, const double r[3], double out[3]) {
    local_of(s, r, out);
    if (finite3(out)) return 0;
    const double d[3] = {std::ldexp(r[0], -kDownscaleExponent) - std::ldexp(s.position[0], -kDownscaleExponent),
                         std::ldexp(r[1], -kDownscaleExponent) - std::ldexp(s.position[1], -kDownscaleExponent),
                         std::ldexp(r[2], -kDownscaleExponent) - std::ldexp(s.position[2], -kDownscaleExponent)};
    local_direction_of(s, d, out);
    return kDownscaleExponent;
}

int scaled_local_direction_of(const Station& s, const double v[3], double out[3]) {
    local_direction_of(s, v, out);
    if (finite3(out)) return 0;
    const double d[3] = {std::ldexp(v[0], -kDownscaleExponent), std::ldexp(v[1], -kDownscaleExponent),
                         std::ldexp(v[2], -kDownscaleExponent)};
    local_direction_of(s, d, out);
    return kDownscaleExponent;
}

LookAngles look_angles_of(const double enu[3]) {
    LookAngles a;
    const double horizontal = length2(enu[0], enu[1]);
    double az = horizontal > 0.0 ? arctangent2(enu[0], enu[1]) : 0.0;
    // Into [0, 2 pi) by selections, not a branch that the half of the sky
    // west of the meridian would mispredict; -0.0 (due north from the west)
    // becomes +0.0, and a negative azimuth too small to move 2 pi becomes 0.
    az += az < 0.0 ? TWO_PI : 0.0;
    a.azimuth = az >= TWO_PI ? 0.0 : az;
    a.elevation = arctangent2(enu[2], horizontal);
    a.range = length3(enu[0], enu[1], enu[2]);
    return a;
}

namespace {

// The rates from the local vector and velocity as they are: each product
// within the double range (see look_rates_of).
LookRates rates_of(double e, double n, double u, double de, double dn, double du, double range) {
    LookRates k;
    if (!(range > 0.0)) {
        k.range_rate = length3(de, dn, du);
        k.azimuth_rate = 0.0;
        k.elevation_rate = 0.0;
        return k;
    }
    k.range_rate = ((e * de + n * dn) + u * du) / range;
    const double s = length2(e, n);
    double ds;
    if (s > 0.0) {
        ds = (e * de + n * dn) / s;
        k.azimuth_rate = ((n * de - e * dn) / s) / s;
    } else {
        ds = length2(de, dn);
        k.azimuth_rate = 0.0;
    }
    k.elevation_rate = ((s * du - u * ds) / range) / range;
    return k;
}

// The largest magnitude of three numbers.
inline double largest_of(double a, double b, double c) {
    const double x = std::fabs(a), y = std::fabs(b), z = std::fabs(c);
    const double xy = x > y ? x : y;
    return xy > z ? xy : z;
}

// Between these, the products of a component of the local vector and one of
// the velocity, and their sums, stay well within the double range.
constexpr double kRatesUnscaledFrom = 0x1p-400;
constexpr double kRatesUnscaledBelow = 0x1p400;

int exponent_of(double x) {
    int e;
    std::frexp(x, &e);
    return e;
}

}  // namespace

LookRates look_rates_of(const double enu[3], const double enu_rate[3], const LookAngles& angles) {
    const double e = enu[0], n = enu[1], u = enu[2];
    const double de = enu_rate[0], dn = enu_rate[1], du = enu_rate[2];
    const double size = largest_of(e, n, u), speed = largest_of(de, dn, du);
    if ((size >= kRatesUnscaledFrom && size < kRatesUnscaledBelow && speed < kRatesUnscaledBelow &&
         (speed >= kRatesUnscaledFrom || speed == 0.0)) ||
        size == 0.0) {
        return rates_of(e, n, u, de, dn, du, angles.range);
    }
    // Scaled by powers of two to about 1 (exactly), so that no product
    // overflows to infinity or underflows into noise: the range rate scales
    // with the velocity, the angle rates with velocity / position.  What
    // leaves the double range only then becomes +-inf or 0.
    const int m = exponent_of(size), mv = speed > 0.0 ? exponent_of(speed) : 0;
    const double E = std::ldexp(e, -m), N = std::ldexp(n, -m), U = std::ldexp(u, -m);
    LookRates k = rates_of(E, N, U, std::ldexp(de, -mv), std::ldexp(dn, -mv), std::ldexp(du, -mv), length3(E, N, U));
    k.range_rate = std::ldexp(k.range_rate, mv);
    k.azimuth_rate = std::ldexp(k.azimuth_rate, mv - m);
    k.elevation_rate = std::ldexp(k.elevation_rate, mv - m);
    return k;
}

}  // namespace tellurix::geodesy
