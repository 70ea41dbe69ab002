// Elementary rotations R1, R2, R3 (Explanatory Supplement 1992, 11.4): each
// turns the coordinate frame by +a (rad) about its axis, so the coordinates of
// a fixed vector turn by -a.
#pragma once

#include "../time/datetime.hpp"

namespace tellurix {

Matrix3 rotation_x(double a);  // R1
Matrix3 rotation_y(double a);  // R2
Matrix3 rotation_z(double a);  // R3

}  // namespace tellurix
