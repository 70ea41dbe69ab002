// Pole coordinates and UT1-UTC from the built-in daily Earth-orientation
// table, one row per day at 0h UTC from 1972-01-01 (MJD 41317): IERS 20 C04
// where observed, then IERS Bulletin A up to the end of its predictions
// (data/README.md gives the span and the first predicted day).
#pragma once

namespace tellurix {

struct EopValues {
    double px;             // arcsec
    double py;             // arcsec
    double ut1_minus_utc;  // s
};

// Linear interpolation between the daily rows at a UTC modified Julian date.
// The row is computed from the date, never searched.  Across a leap second
// the +1 s step of UT1-UTC is taken out before interpolating, so UT1 runs
// smoothly through the last day before the step.  Before the first row and
// after the last, the nearest end row's values hold.
EopValues interpolate_eop(double mjd_utc);

}  // namespace tellurix
