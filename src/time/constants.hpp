// Physical and calendar constants of the tellurix pipeline, each defined once,
// with its unit in the name.  The values are the double literals that make the
// formulas reproducible to the last bit.
#pragma once

namespace tellurix {

inline constexpr double PI = 3.141592653589793;
inline constexpr double TWO_PI = 6.283185307179586;

inline constexpr double SECONDS_PER_DAY = 86400.0;
inline constexpr double DAYS_PER_JULIAN_CENTURY = 36525.0;
inline constexpr double JD_J2000 = 2451545.0;       // J2000.0, 2000-01-01 12:00 TT
inline constexpr double MJD_OFFSET_DAYS = 2400000.5; // JD - MJD

// TT - TAI = 32.184 s exactly (IAU 1991 Resolution A4), in days.
inline constexpr double TT_MINUS_TAI_DAYS = 0.00037249999999999995;

inline constexpr double ARCSEC_PER_RADIAN = 206264.80624709636;

}  // namespace tellurix
