// TAI-UTC from the built-in table of leap seconds, 1972-01-01 to 2017-01-01
// (IERS Bulletin C).
#pragma once

namespace tellurix {

// TAI-UTC in seconds at a UTC Julian date.  A leap second takes effect at 0h
// UTC of its step day, so each row applies from its step_jd inclusive.
// Before 1972-01-01 the first row's 10 s applies; after the last step, 37 s.
double lookup_tai_minus_utc(double jd_utc);

}  // namespace tellurix
