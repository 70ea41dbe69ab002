// Geodetic latitude, longitude and height from Earth-fixed Cartesian
// positions and back, on an ellipsoid of revolution.
#pragma once

#include <cmath>

#include "../frames/sincos_pair.hpp"
#include "ellipsoid.hpp"

namespace tellurix::geodesy {

struct Geodetic {
    double lat;     // geodetic latitude, rad, in [-pi/2, pi/2]
    double lon;     // longitude, rad, in (-pi, pi]
    double height;  // height above the ellipsoid along its normal, unit of a
};

// The geodetic coordinates of (x, y, z), in the unit of e.a, by the closed
// form of Vermeille (2004, J. Geodesy 78, 94-95) with the treatment of
// Karney (2011, "Geodesics on an ellipsoid of revolution", arXiv:1102.1215,
// app. B) where that form divides by zero or cancels: inside the evolute of
// the meridian ellipse near the centre (the trigonometric root of the
// cubic), and on the equatorial disc within a e2 of the axis, where the
// nearest points of the ellipsoid lie off the equator.  Exact to round-off
// everywhere: against a 50-digit solution (tests/test_geodesy.py), within
// 2.3e-16 rad of latitude (8e-16 rad within 50 km of the centre) and
// 3e-12 km * max(1, |r| / a) of height on WGS 84, and so to the edges of the
// double range on any ellipsoid (0 <= f < 1): where the form's squares and
// cubes would leave the range, the point and e2 are scaled together by a
// power of two.  Every finite input gives a finite result:
// - on the polar axis (x = y = 0) the longitude is 0;
// - at the centre the latitude is +pi/2 (-pi/2 where z is -0.0), the nearer
//   pole, and the height -b;
// - the sign of the latitude is that of z, -0.0 included.
// Beyond 1e20 a the direction of the position is taken as the normal (the
// latitude then differs from the exact one by less than e2 a / |r| rad).
// Many points at once: geodetic_many (geodesy_paths.hpp), the same bits.
Geodetic geodetic_of(const Ellipsoid& e, double x, double y, double z);

// The sines and cosines of a geodetic latitude and longitude (rad), made
// once for the position and the local basis of a station: the lane sine
// and cosine (src/frames/sincos_pair.hpp) on one lane, so that a station
// made here and the positions of many points made on lanes
// (geodesy_lanes.hpp) agree bit for bit.
struct Direction {
    double sin_lat, cos_lat, sin_lon, cos_lon;
};
inline Direction direction_of(double lat, double lon) {
    const SinCosOf<double> a = sincos_lanes(lat), b = sincos_lanes(lon);
    return {a.sin, a.cos, b.sin, b.cos};
}

// The Earth-fixed position of geodetic latitude and longitude (rad) and
// height (unit of e.a): ((N + h) cos lat cos lon, (N + h) cos lat sin lon,
// (N (1 - e2) + h) sin lat), N = a / sqrt(1 - e2 sin^2 lat).
void position_of(const Ellipsoid& e, double lat, double lon, double height, double out[3]);
void position_of(const Ellipsoid& e, const Direction& d, double height, double out[3]);

}  // namespace tellurix::geodesy
