// The Earth's shadow: how much of the Sun's disc a point sees past the
// Earth, and the angles that decide it.
//
// The Sun is a disc of the IAU 2015 nominal radius (Resolution B3) centred
// on its apparent geocentric place; the Earth an ellipsoid of revolution
// (grown by a height for the atmosphere) about the polar axis `pole`.  The
// ellipsoid enters by scaling the coordinates along the pole by a / b, which
// makes it a sphere of radius a: a line from the point misses the ellipsoid
// exactly when its image misses the sphere, so the test of the Sun's centre
// is exact; the Sun's disc is measured in the unscaled space.
//
// Every function takes the point r and the Sun's centre s in one frame (any
// unit of length, that of a and b), and the unit vector of the Earth's polar
// axis in that frame (the z axis of ITRF: (0, 0, 1) in 'itrf' and 'gtod').
#pragma once

namespace tellurix::sun {

// The IAU 2015 nominal solar radius (Resolution B3), km.
inline constexpr double kSunRadiusKm = 695700.0;

// The Earth of the shadow: equatorial and polar radii (each grown by the
// atmosphere's height), in the unit of the positions, and the Sun's radius
// in that unit.
struct ShadowEarth {
    double a, b;
    double sun_radius;
};

// The three angles (rad) that decide the shadow, seen from the point, and
// their rates (rad/s) for a point moving at velocity v (the Sun taken as
// fixed over the instant):
//   separation    between the directions to the Earth's centre and to the
//                 Sun's centre (in the scaled space),
//   earth_radius  the Earth's angular radius, asin(a / |r'|),
//   sun_radius    the Sun's angular radius, asin(R_sun / |s - r|).
// The point is fully lit where separation >= earth_radius + sun_radius, in
// the umbra where separation <= earth_radius - sun_radius, and sees the
// Sun's centre where separation > earth_radius.  A point inside the Earth
// (|r'| <= a) has earth_radius = pi / 2 and separation 0 (rates 0): in the
// umbra.  Where the separation is 0 or pi its rate is the one leaving it.
struct ShadowAngles {
    double separation, earth_radius, sun_radius;
    double separation_rate, earth_radius_rate, sun_radius_rate;
};

ShadowAngles shadow_angles(const double r[3], const double v[3], const double s[3], const double pole[3],
                           const ShadowEarth& earth);

// The fraction of the Sun's disc visible from the point: 1 in full
// sunlight, 0 in the umbra, between them the solid angle of the Sun's disc
// outside the Earth's over the whole disc's: the exact overlap of two caps
// of the celestial sphere (not of two flat discs, which misplaces the
// curved limb of the Earth seen from a low orbit by a few 1e-4 of the
// Sun's disc).
double illumination(const ShadowAngles& angles);

// Whether the Sun's centre is above the Earth's limb seen from the point.
inline bool sunlit(const ShadowAngles& angles) { return angles.separation > angles.earth_radius; }

}  // namespace tellurix::sun
