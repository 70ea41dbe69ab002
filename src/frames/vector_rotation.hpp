// Positions and velocities carried from one frame of the chain to another
// at one instant: r_to = M r_from and, where the two frames lie on either
// side of the Earth's rotation, the velocity relative to the rotating Earth
// (or back to the inertial one), v_gtod = R v_teme - omega x r_gtod.
// Precession, nutation and polar motion are taken as fixed over the instant.
#pragma once

#include "frame_chain.hpp"

namespace tellurix {

// The angular velocity of the Earth in TEME (rad/s): the rate of GMST
// (Vallado et al. 2006, "Revisiting Spacetrack Report #3", and the IERS
// value 7.292115e-5 rad/s of the Earth's mean rotation).
inline constexpr double kEarthRotationRadPerS = 7.292115146706979e-5;

inline bool earth_fixed(Frame f) { return f == Frame::itrf || f == Frame::gtod; }

// How vectors go from one frame to another at one instant: r_to = M r_from,
// and, where the two frames are on either side of the Earth's rotation,
// v_to = M v_from + sign * X (omega x r_gtod), r_gtod = K r_from, with
// K from the first frame to GTOD and X from GTOD to the second.
struct VectorRotation {
    Matrix3 m, k, x;
};

struct TransformPlan {
    Frame from, to;
    bool velocities;
    double sign;  // 0 on one side of the Earth's rotation, -1 into it, +1 out of it
};

inline TransformPlan transform_plan(Frame from, Frame to, bool velocities) {
    return TransformPlan{from, to, velocities,
                         earth_fixed(from) == earth_fixed(to) ? 0.0 : earth_fixed(to) ? -1.0 : 1.0};
}

// From the steps made for the stretch between the two frames: every step
// made once.
inline VectorRotation vector_rotation(const ChainSteps& steps, const TransformPlan& p) {
    VectorRotation v;
    v.m = frame_rotation(steps, p.from, p.to);
    if (!(p.velocities && p.sign != 0.0)) return v;
    // GTOD lies between the two frames.
    v.k = frame_rotation(steps, p.from, Frame::gtod);
    v.x = frame_rotation(steps, Frame::gtod, p.to);
    return v;
}

inline VectorRotation vector_rotation(const DateTime& d, const TransformPlan& p) {
    return vector_rotation(ChainSteps(d, p.from, p.to), p);
}

// M r, each element summed in the order of its terms.
inline void rotate(const Matrix3& m, const double* r, double* out) {
    for (int i = 0; i < 3; ++i) out[i] = (m(i, 0) * r[0] + m(i, 1) * r[1]) + m(i, 2) * r[2];
}

inline void apply(const VectorRotation& rot, const TransformPlan& p, const double* r, const double* v,
                  double* r_out, double* v_out) {
    rotate(rot.m, r, r_out);
    if (!p.velocities) return;
    rotate(rot.m, v, v_out);
    if (p.sign == 0.0) return;
    double r_gtod[3], w[3], term[3];
    rotate(rot.k, r, r_gtod);
    // omega x r_gtod, omega along the z axis of GTOD.
    w[0] = -kEarthRotationRadPerS * r_gtod[1];
    w[1] = kEarthRotationRadPerS * r_gtod[0];
    w[2] = 0.0;
    rotate(rot.x, w, term);
    for (int i = 0; i < 3; ++i) v_out[i] += p.sign * term[i];
}

}  // namespace tellurix
