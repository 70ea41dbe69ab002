// An ellipsoid of revolution as a value: equatorial radius and flattening,
// with the derived constants every conversion uses formed once.
#pragma once

namespace tellurix::geodesy {

struct Ellipsoid {
    double a;    // equatorial radius (km for the named ellipsoids; any unit of length)
    double f;    // flattening (a - b) / a, 0 <= f < 1
    double e2;   // first eccentricity squared, f (2 - f)
    double e2m;  // 1 - e2 = (1 - f)^2 = (b / a)^2
    double e4;   // e2 squared
    double b;    // polar radius, a (1 - f)
};

// The ellipsoid of radius a and flattening f; the caller has checked
// a > 0 and 0 <= f < 1.
constexpr Ellipsoid ellipsoid(double a, double f) {
    const double e2 = f * (2.0 - f);
    return Ellipsoid{a, f, e2, (1.0 - f) * (1.0 - f), e2 * e2, a * (1.0 - f)};
}

// WGS 84 (NIMA TR8350.2, 3rd ed., 2000, table 3.1): the ellipsoid on which
// ITRF positions are read.
inline constexpr Ellipsoid kWgs84 = ellipsoid(6378.137, 1.0 / 298.257223563);
// GRS 80 (Moritz 1980, Bull. Geod. 54, 395): the ellipsoid of the IERS
// Conventions (2010), table 1.2.
inline constexpr Ellipsoid kGrs80 = ellipsoid(6378.137, 1.0 / 298.257222101);
// WGS 72 (Seppelin 1974, DMA), the constants of SGP4 (Vallado et al. 2006,
// "Revisiting Spacetrack Report #3").
inline constexpr Ellipsoid kWgs72 = ellipsoid(6378.135, 1.0 / 298.26);

}  // namespace tellurix::geodesy
