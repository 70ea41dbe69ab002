// The Earth's shadow: the angles seen from a point and the part of the
// Sun's disc they leave visible (src/sun/shadow.hpp).
#include "shadow.hpp"

#include <cmath>

namespace tellurix::sun {

namespace {

constexpr double kPi = 3.14159265358979323846;

inline double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// x stretched along the unit vector `pole` by the factor k (the ellipsoid's
// a / b): the ellipsoid of radii (a, b) becomes the sphere of radius a.
inline void stretch(const double x[3], const double pole[3], double k, double out[3]) {
    const double along = (k - 1.0) * dot(x, pole);
    for (int i = 0; i < 3; ++i) out[i] = x[i] + along * pole[i];
}

// The angular radius asin(radius / distance) of a sphere seen from that
// distance (> radius), as an arctangent (accurate where the sine is near 1),
// and its rate for a distance changing at distance_rate.
inline void angular_radius(double radius, double distance, double distance_rate, double& angle, double& rate) {
    const double cosine_side = std::sqrt((distance - radius) * (distance + radius));
    angle = std::atan2(radius, cosine_side);
    rate = -radius * distance_rate / (distance * cosine_side);
}

// 1 - cos x, without the cancellation near x = 0.
inline double one_minus_cos(double x) {
    const double h = std::sin(0.5 * x);
    return 2.0 * h * h;
}

}  // namespace

ShadowAngles shadow_angles(const double r[3], const double v[3], const double s[3], const double pole[3],
                           const ShadowEarth& earth) {
    ShadowAngles out{};
    const double k = earth.a / earth.b;

    // The Sun's angular radius, from the unscaled distance.
    double to_sun[3];
    for (int i = 0; i < 3; ++i) to_sun[i] = s[i] - r[i];
    const double sun_distance = std::sqrt(dot(to_sun, to_sun));
    if (sun_distance > earth.sun_radius) {
        angular_radius(earth.sun_radius, sun_distance, -dot(to_sun, v) / sun_distance, out.sun_radius,
                       out.sun_radius_rate);
    } else {
        out.sun_radius = 0.5 * kPi;  // within the Sun: no meaning, but no NaN from a negative root
    }

    // The Earth's angular radius and the separation, in the stretched space.
    double rs[3], vs[3], ss[3];
    stretch(r, pole, k, rs);
    stretch(v, pole, k, vs);
    stretch(s, pole, k, ss);
    const double distance = std::sqrt(dot(rs, rs));
    if (distance <= earth.a) {
        // On or inside the (grown) ellipsoid: the whole sky below the
        // horizon, the Sun behind the Earth.  (NaN positions go on, to NaN.)
        out.earth_radius = 0.5 * kPi;
        out.separation = 0.0;
        return out;
    }
    angular_radius(earth.a, distance, dot(rs, vs) / distance, out.earth_radius, out.earth_radius_rate);

    // Separation between u = -r' (to the Earth's centre) and w = s' - r'
    // (to the Sun), as atan2(|u x w|, u . w); both vectors change at -v'.
    double u[3], w[3], du[3], n[3], n1[3], n2[3], dn[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = -rs[i];
        w[i] = ss[i] - rs[i];
        du[i] = -vs[i];
    }
    cross(u, w, n);
    cross(du, w, n1);
    cross(u, du, n2);
    for (int i = 0; i < 3; ++i) dn[i] = n1[i] + n2[i];
    const double sine_part = std::sqrt(dot(n, n));  // |u| |w| sin(separation)
    const double cosine_part = dot(u, w);           // |u| |w| cos(separation)
    out.separation = std::atan2(sine_part, cosine_part);
    // d/dt atan2(S, C) = (C dS/dt - S dC/dt) / (S^2 + C^2), with
    // S^2 + C^2 = |u|^2 |w|^2.  Where the directions coincide or are
    // opposite the separation has a corner; its rate leaving it is taken.
    const double sine_rate = sine_part > 0.0 ? dot(n, dn) / sine_part : std::sqrt(dot(dn, dn));
    const double cosine_rate = dot(du, w) + dot(u, du);
    const double scale = dot(u, u) * dot(w, w);
    out.separation_rate = (cosine_part * sine_rate - sine_part * cosine_rate) / scale;
    return out;
}

// Two circles on the sky, i.e. two caps of the unit sphere: the Sun's of
// angular radius rs, the Earth's of re, their centres gamma apart.  Where
// the rims cross, the lens common to both is bounded by an arc of each; by
// the Gauss-Bonnet theorem its area is
//     2 phi_s (1 - cos rs) + 2 phi_e (1 - cos re) - 2 E,
// where phi_s, phi_e are the angles at the two centres of the spherical
// triangle (Sun's centre, Earth's centre, a crossing point) of sides
// (re, rs, gamma) - each arc subtends 2 phi at its centre and has geodesic
// curvature cot r - and E that triangle's spherical excess: the
// intersection of two spherical caps of A. Tovchigrechko and I. A. Vakser,
// Protein Science 10 (2001) 1572, eq. (2), rearranged.  The triangle's
// angles come from the half-angle formulas of spherical trigonometry and E
// from L'Huilier's theorem, all on differences of the sides, so no arc
// cosine meets an argument near +-1.  Unlike the overlap of two flat discs
// (Montenbruck and Gill 2000, sec. 3.4.2), this holds for the strongly
// curved limb of an Earth ~70 deg in radius seen from a low orbit.
double illumination(const ShadowAngles& angles) {
    const double gamma = angles.separation, rs = angles.sun_radius, re = angles.earth_radius;
    if (gamma >= re + rs) return 1.0;
    if (gamma <= re - rs) return 0.0;
    const double sun_cap = one_minus_cos(rs);
    if (gamma <= rs - re) return 1.0 - one_minus_cos(re) / sun_cap;  // the Earth within the Sun's disc
    if (!(gamma == gamma && rs == rs && re == re)) return gamma + rs + re;  // NaN

    const double half = 0.5 * (gamma + rs + re);
    // Each difference is >= 0 by the triangle inequality above, up to rounding.
    const double d_gamma = std::fmax(half - gamma, 0.0);
    const double d_s = std::fmax(half - rs, 0.0);
    const double d_e = std::fmax(half - re, 0.0);
    const double sin_half = std::sin(half), sin_dg = std::sin(d_gamma);
    const double sin_ds = std::sin(d_s), sin_de = std::sin(d_e);
    // tan(A / 2) = sqrt(sin(p - b) sin(p - c) / (sin p sin(p - a))), a the side opposite A.
    const double phi_s = 2.0 * std::atan2(std::sqrt(sin_dg * sin_ds), std::sqrt(sin_half * sin_de));
    const double phi_e = 2.0 * std::atan2(std::sqrt(sin_dg * sin_de), std::sqrt(sin_half * sin_ds));
    // tan(E / 4) = sqrt(tan(p / 2) tan((p - a) / 2) tan((p - b) / 2) tan((p - c) / 2)).
    const double excess = 4.0 * std::atan(std::sqrt(std::tan(0.5 * half) * std::tan(0.5 * d_gamma) *
                                                    std::tan(0.5 * d_s) * std::tan(0.5 * d_e)));
    const double lens = 2.0 * phi_s * sun_cap + 2.0 * phi_e * one_minus_cos(re) - 2.0 * excess;
    double lit = 1.0 - lens / (2.0 * kPi * sun_cap);
    if (lit < 0.0) lit = 0.0;
    if (lit > 1.0) lit = 1.0;
    return lit;
}

}  // namespace tellurix::sun
