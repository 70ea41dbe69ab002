// TAI-UTC from the built-in table of leap seconds, 1972-01-01 to 2017-01-01
// (IERS Bulletin C).
#pragma once

namespace tellurix {

// TAI-UTC in seconds at a UTC Julian date.  A leap second takes effect at 0h
// UTC of its step day, so each row applies from its step_jd inclusive.
// Before 1972-01-01 the first row's 10 s applies; after the last step, 37 s.
double lookup_tai_minus_utc(double jd_utc);

// The leap seconds of the table, k = 1 .. leap_second_rows() - 1: the UTC
// Julian date of the 0h at which the k-th takes effect, and its step of
// TAI-UTC (s).
int leap_second_rows();
double leap_second_step_jd(int k);
double leap_second_step(int k);

}  // namespace tellurix
