// The step matrices of the frame chain from their angles: the angles as
// templates on the lane types of src/time/lanes.hpp, their sines and
// cosines from sincos_lanes, and each matrix built from those.  One source
// for DateTime's methods (frame_chain.cpp, one instant) and the batched
// rotations (frame_chain_many.cpp, the angles of several instants on
// lanes), so that both give the same bits.
#pragma once

#include "../time/constants.hpp"
#include "../time/datetime.hpp"
#include "../time/lanes.hpp"
#include "sincos_pair.hpp"

namespace tellurix {
namespace chain {

using SinCos1 = SinCosOf<double>;

// R1, R2, R3 (rotations.hpp) of an angle given by its sine and cosine.
inline Matrix3 r1(const SinCos1& a) {
    Matrix3 r;
    r << 1.0, 0.0, 0.0,
         0.0, a.cos, a.sin,
         0.0, -a.sin, a.cos;
    return r;
}
inline Matrix3 r2(const SinCos1& a) {
    Matrix3 r;
    r << a.cos, 0.0, -a.sin,
         0.0, 1.0, 0.0,
         a.sin, 0.0, a.cos;
    return r;
}
inline Matrix3 r3(const SinCos1& a) {
    Matrix3 r;
    r << a.cos, a.sin, 0.0,
         -a.sin, a.cos, 0.0,
         0.0, 0.0, 1.0;
    return r;
}

// Lane i of a sine and cosine.
template <class V>
inline SinCos1 lane_of(const SinCosOf<V>& s, int i) {
    return {lane(s.sin, i), lane(s.cos, i)};
}

template <class V>
inline V arcsec_to_rad(V x) {
    return (x / 3600.0) * PI / 180.0;
}

// IAU 1976 precession (Lieske et al. 1977; Explanatory Supplement 1992,
// 3.211), R3(-z) R2(theta) R3(-zeta), the angles in arcsec at t Julian
// centuries of TT: a = {-z, theta, -zeta} in radians.
template <class V>
inline void precession_angles(V t, V (&a)[3]) {
    const V zeta = arcsec_to_rad((2306.2181 * t + 0.30188 * (t * t)) + 0.017998 * (t * t * t));
    const V z = arcsec_to_rad((2306.2181 * t + 1.09468 * (t * t)) + 0.018203 * (t * t * t));
    const V theta = arcsec_to_rad((2004.3109 * t - 0.42665 * (t * t)) - 0.041833 * (t * t * t));
    a[0] = -z;
    a[1] = theta;
    a[2] = -zeta;
}
inline Matrix3 precession_matrix(const SinCos1 (&s)[3]) { return (r3(s[0]) * r2(s[1])) * r3(s[2]); }

// IAU 1980 nutation, R1(-eps - deps) R3(-dpsi) R1(eps): from the mean
// equator to the ecliptic, along it by -dpsi, back to the true equator
// (Explanatory Supplement 1992, 3.222).
template <class V>
inline void nutation_angles(V eps, V dpsi, V deps, V (&a)[3]) {
    a[0] = -eps - deps;
    a[1] = -dpsi;
    a[2] = eps;
}
inline Matrix3 nutation_matrix(const SinCos1 (&s)[3]) { return (r1(s[0]) * r3(s[1])) * r1(s[2]); }

// The equation of the equinoxes dpsi cos(eps), without the complementary
// terms that gast carries: R3 of it is TEME as used with SGP4 (Vallado et
// al. 2006).  cos(eps) is sincos_lanes', as the pipeline's gast takes it.
template <class V>
inline V equinox_angle(V dpsi, V eps) {
    return dpsi * sincos_lanes(eps).cos;
}

// Polar motion R1(-y_p) R2(-x_p), ERFA's pom00 with s' = 0: the transpose
// of W = R3(-s') R2(x_p) R1(y_p) of the IERS Conventions (2010, eq. 5.3),
// which maps the other way, ITRF to GTOD.  px, py in arcsec: a = {-y_p, -x_p}.
template <class V>
inline void polar_motion_angles(V px, V py, V (&a)[2]) {
    a[0] = -arcsec_to_rad(py);
    a[1] = -arcsec_to_rad(px);
}
inline Matrix3 polar_motion_matrix(const SinCos1 (&s)[2]) { return r1(s[0]) * r2(s[1]); }

// The sines and cosines of N angles.
template <class V, int N>
inline void sincos_of(const V (&a)[N], SinCosOf<V> (&s)[N]) {
    for (int j = 0; j < N; ++j) s[j] = sincos_lanes(a[j]);
}

}  // namespace chain
}  // namespace tellurix
