#include "rotations.hpp"

#include "chain_steps.hpp"

namespace tellurix {

// The sine and cosine of a from sincos_lanes, as every rotation of the
// frame chain takes them.
Matrix3 rotation_x(double a) { return chain::r1(sincos_lanes(a)); }
Matrix3 rotation_y(double a) { return chain::r2(sincos_lanes(a)); }
Matrix3 rotation_z(double a) { return chain::r3(sincos_lanes(a)); }

}  // namespace tellurix
