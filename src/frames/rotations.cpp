#include "rotations.hpp"

#include <cmath>

namespace tellurix {

Matrix3 rotation_x(double a) {
    const double c = std::cos(a), s = std::sin(a);
    Matrix3 r;
    r << 1.0, 0.0, 0.0,
         0.0, c, s,
         0.0, -s, c;
    return r;
}

Matrix3 rotation_y(double a) {
    const double c = std::cos(a), s = std::sin(a);
    Matrix3 r;
    r << c, 0.0, -s,
         0.0, 1.0, 0.0,
         s, 0.0, c;
    return r;
}

Matrix3 rotation_z(double a) {
    const double c = std::cos(a), s = std::sin(a);
    Matrix3 r;
    r << c, s, 0.0,
         -s, c, 0.0,
         0.0, 0.0, 1.0;
    return r;
}

}  // namespace tellurix
