// Lengths of 2- and 3-vectors: the square root of the sum of squares where
// no square can overflow or lose digits to underflow (the usual case, and
// several times faster than the library's hypot), else hypot.
#pragma once

#include <cmath>

namespace tellurix::geodesy {

// Sums of squares inside (kSquaresLow, kSquaresHigh) come from components
// whose squares are exact to round-off.
inline constexpr double kSquaresLow = 1e-280;
inline constexpr double kSquaresHigh = 1e280;

inline double length2(double x, double y) {
    const double s = x * x + y * y;
    return s > kSquaresLow && s < kSquaresHigh ? std::sqrt(s) : std::hypot(x, y);
}

inline double length3(double x, double y, double z) {
    const double s = (x * x + y * y) + z * z;
    return s > kSquaresLow && s < kSquaresHigh ? std::sqrt(s) : std::hypot(std::hypot(x, y), z);
}

}  // namespace tellurix::geodesy
