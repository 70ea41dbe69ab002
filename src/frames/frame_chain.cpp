// The classical reduction J2000 -> MOD -> TOD -> TEME -> GTOD -> ITRF, one
// matrix per step, built from the fields that `update` stored.  Every matrix
// M maps column vectors r_to = M * r_from.

#include <algorithm>
#include <cmath>

#include "../time/constants.hpp"
#include "../time/datetime.hpp"
#include "frame_chain.hpp"
#include "rotations.hpp"

namespace {

using tellurix::Matrix3;

double arcsec_to_rad(double x) { return (x / 3600.0) * tellurix::PI / 180.0; }

}  // namespace

// IAU 1976 precession (Lieske et al. 1977; Explanatory Supplement 1992,
// 3.211): R3(-z) R2(theta) R3(-zeta), angles in arcsec at T centuries of TT.
Matrix3 DateTime::j2000_to_mod() const {
    using namespace tellurix;
    const double t = t_tt;
    const double zeta = arcsec_to_rad((2306.2181 * t + 0.30188 * (t * t)) + 0.017998 * (t * t * t));
    const double z = arcsec_to_rad((2306.2181 * t + 1.09468 * (t * t)) + 0.018203 * (t * t * t));
    const double theta = arcsec_to_rad((2004.3109 * t - 0.42665 * (t * t)) - 0.041833 * (t * t * t));
    return (rotation_z(-z) * rotation_y(theta)) * rotation_z(-zeta);
}

// IAU 1980 nutation: from the mean equator to the ecliptic, along it by
// -dpsi, back to the true equator (Explanatory Supplement 1992, 3.222).
Matrix3 DateTime::mod_to_tod() const {
    using namespace tellurix;
    return (rotation_x(-mean_obliquity - deps) * rotation_z(-dpsi)) * rotation_x(mean_obliquity);
}

// The equation of the equinoxes dpsi cos(eps0), without the complementary
// terms that gast carries: TEME as used with SGP4 (Vallado et al. 2006).
Matrix3 DateTime::tod_to_teme() const {
    return tellurix::rotation_z(dpsi * std::cos(mean_obliquity));
}

// Earth rotation by GMST, counted from the TEME x axis.
Matrix3 DateTime::teme_to_gtod() const { return tellurix::rotation_z(gmst); }

// Polar motion R1(-y_p) R2(-x_p), ERFA's pom00 with s' = 0: the transpose of
// W = R3(-s') R2(x_p) R1(y_p) of the IERS Conventions (2010, eq. 5.3), which
// maps the other way, ITRF to GTOD.  x_p, y_p are the coordinates of the
// celestial intermediate pole in the terrestrial frame, so the GTOD z axis
// lies at (sin x_p, -sin y_p cos x_p, cos x_p cos y_p) in ITRF.
Matrix3 DateTime::gtod_to_itrf() const {
    using namespace tellurix;
    return rotation_x(-arcsec_to_rad(py)) * rotation_y(-arcsec_to_rad(px));
}

Matrix3 DateTime::itrf_to_j2000() const {
    const Matrix3 w = gtod_to_itrf();
    const Matrix3 g = teme_to_gtod();
    const Matrix3 e = tod_to_teme();
    const Matrix3 n = mod_to_tod();
    const Matrix3 p = j2000_to_mod();
    const Matrix3 j2000_to_itrf = (((w * g) * e) * n) * p;
    return j2000_to_itrf.transpose();
}

namespace tellurix {

namespace {

// The step from frame k + 1 to frame k: the DateTime method of that name.
Matrix3 step_towards_itrf(const DateTime& d, int k) {
    switch (static_cast<Frame>(k)) {
        case Frame::itrf: return d.gtod_to_itrf();
        case Frame::gtod: return d.teme_to_gtod();
        case Frame::teme: return d.tod_to_teme();
        case Frame::tod: return d.mod_to_tod();
        default: return d.j2000_to_mod();
    }
}

// From frame a to frame b: towards ITRF (a > b) the product of the steps
// S_b * S_(b+1) * ... * S_(a-1) formed from the left, away from it the
// transpose of the opposite product.  step(k) gives S_k.
template <class Step>
Matrix3 chain_product(int a, int b, Step&& step) {
    if (a == b) return Matrix3::Identity();
    if (a < b) return chain_product(b, a, step).transpose();
    Matrix3 m = step(b);
    for (int k = b + 1; k < a; ++k) m = (m * step(k)).eval();
    return m;
}

}  // namespace

ChainSteps::ChainSteps(const DateTime& d, Frame a, Frame b) {
    lo = std::min(static_cast<int>(a), static_cast<int>(b));
    hi = std::max(static_cast<int>(a), static_cast<int>(b));
    for (int k = lo; k < hi; ++k) step[k] = step_towards_itrf(d, k);
}

Matrix3 frame_rotation(const ChainSteps& s, Frame from, Frame to) {
    return chain_product(static_cast<int>(from), static_cast<int>(to), [&s](int k) { return s.step[k]; });
}

// Each step made as it is multiplied in: faster for one rotation than
// making them first.
Matrix3 frame_rotation(const DateTime& d, Frame from, Frame to) {
    return chain_product(static_cast<int>(from), static_cast<int>(to),
                         [&d](int k) { return step_towards_itrf(d, k); });
}

}  // namespace tellurix
