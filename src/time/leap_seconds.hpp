// TAI-UTC from the built-in table of leap seconds, 1972-01-01 to 2017-01-01
// (IERS Bulletin C).
#pragma once

namespace tellurix {

// TAI-UTC in seconds at a UTC Julian date.  A leap second takes effect at 0h
// UTC of its step day, so each row applies from its step_jd inclusive.
// Before 1972-01-01 the first row's 10 s applies; after the last step, 37 s.
double lookup_tai_minus_utc(double jd_utc);

// The change of TAI-UTC (s) from jd_from to jd_to (jd_from <= jd_to): the sum
// of the steps that take effect after jd_from, up to jd_to inclusive.  One
// scan from the newest row, which stops at once for dates after the last step.
double tai_minus_utc_change(double jd_from, double jd_to);

}  // namespace tellurix
