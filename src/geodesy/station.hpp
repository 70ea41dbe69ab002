// A ground station's local frame and how it sees a point: the
// east-north-up basis of the ellipsoid's normal, and azimuth, elevation and
// range with their rates.  Geometric only: no refraction, no light time, no
// aberration.
#pragma once

#include "ellipsoid.hpp"

namespace tellurix::geodesy {

// A station: its Earth-fixed position and its east, north and up unit
// vectors (the rows of the matrix taking Earth-fixed vectors to the local
// frame, r_enu = M r).  Up is the ellipsoid's normal at the geodetic
// latitude, so elevations are above the ellipsoid's local horizon.
struct Station {
    double position[3];
    double east[3], north[3], up[3];
};

// East, north and up at geodetic latitude lat and longitude lon (rad):
// east = (-sin lon, cos lon, 0), north = (-sin lat cos lon, -sin lat sin lon,
// cos lat), up = (cos lat cos lon, cos lat sin lon, sin lat).
void enu_basis(double lat, double lon, double east[3], double north[3], double up[3]);

// The station at lat, lon (rad) and height (unit of e.a) on e.
Station station_at(const Ellipsoid& e, double lat, double lon, double height);

// (r - position) in the station's frame: east, north, up components, each
// summed in the order of its terms.
void local_of(const Station& s, const double r[3], double out[3]);
// A vector (a velocity) in the station's frame.
void local_direction_of(const Station& s, const double v[3], double out[3]);

// The same as out * 2^m, returning m: 0 (and local_of's or
// local_direction_of's bits) unless a component would leave the double
// range, where the vector is scaled down by 2^64 first.
int scaled_local_of(const Station& s, const double r[3], double out[3]);
int scaled_local_direction_of(const Station& s, const double v[3], double out[3]);

struct LookAngles {
    double azimuth;    // from north through east, rad, in [0, 2 pi)
    double elevation;  // above the local horizon, rad, in [-pi/2, pi/2]
    double range;      // distance, unit of the positions
};

struct LookRates {
    double range_rate;      // unit of the positions per second
    double azimuth_rate;    // rad/s
    double elevation_rate;  // rad/s
};

// Azimuth, elevation and range of the local vector (e, n, u).  Where the
// azimuth is undefined it is 0: at the zenith and nadir (e = n = 0; the
// elevation is then +-pi/2) and at zero range (the elevation 0 too).
LookAngles look_angles_of(const double enu[3]);

// Their rates for the local velocity enu_rate (per second), never NaN (a
// rate beyond the double range is +-inf, one below it 0), from
// d|r|/dt = r.v / |r|, d az/dt = (n e' - e n') / (e^2 + n^2) and
// d el/dt = (s u' - u s') / |r|^2, s = hypot(e, n), s' = (e e' + n n') / s.
// Where a derivative is one-sided it is the limit from the motion:
// at zero range the range rate is |v| and the angle rates 0; at the zenith
// and nadir (s = 0 < |r|) s' = hypot(e', n') and the azimuth rate is 0.
LookRates look_rates_of(const double enu[3], const double enu_rate[3], const LookAngles& angles);

}  // namespace tellurix::geodesy
