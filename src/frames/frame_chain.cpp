// The classical reduction J2000 -> MOD -> TOD -> TEME -> GTOD -> ITRF, one
// matrix per step, built from the fields that `update` stored.  Every matrix
// M maps column vectors r_to = M * r_from.

#include <algorithm>
#include <cmath>

#include "../time/datetime.hpp"
#include "chain_steps.hpp"
#include "frame_chain.hpp"

using tellurix::Matrix3;

// Each step from its angles (chain_steps.hpp), every sine and cosine from
// sincos_lanes.

Matrix3 DateTime::j2000_to_mod() const {
    using namespace tellurix::chain;
    double a[3];
    SinCos1 s[3];
    precession_angles(t_tt, a);
    sincos_of(a, s);
    return precession_matrix(s);
}

Matrix3 DateTime::mod_to_tod() const {
    using namespace tellurix::chain;
    double a[3];
    SinCos1 s[3];
    nutation_angles(mean_obliquity, dpsi, deps, a);
    sincos_of(a, s);
    return nutation_matrix(s);
}

Matrix3 DateTime::tod_to_teme() const {
    using namespace tellurix::chain;
    return r3(tellurix::sincos_lanes(equinox_angle(dpsi, mean_obliquity)));
}

// Earth rotation by GMST, counted from the TEME x axis.
Matrix3 DateTime::teme_to_gtod() const { return tellurix::chain::r3(tellurix::sincos_lanes(gmst)); }

// x_p, y_p are the coordinates of the celestial intermediate pole in the
// terrestrial frame, so the GTOD z axis lies at
// (sin x_p, -sin y_p cos x_p, cos x_p cos y_p) in ITRF.
Matrix3 DateTime::gtod_to_itrf() const {
    using namespace tellurix::chain;
    double a[2];
    SinCos1 s[2];
    polar_motion_angles(px, py, a);
    sincos_of(a, s);
    return polar_motion_matrix(s);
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
