// TAI-UTC from the built-in table of leap seconds, 1972-01-01 to 2017-01-01
// (IERS Bulletin C).
#pragma once

#include <vector>

namespace tellurix {

struct LeapSecondTable {
    std::vector<double> step_jd;        // UTC Julian date (0h UTC) from which the row applies
    std::vector<double> tai_minus_utc;  // s
};

// The table, copied from the compiled-in rows when the library is loaded and
// never written afterwards.
const LeapSecondTable& leap_second_table();

// TAI-UTC in seconds at a UTC Julian date.  A leap second takes effect at 0h
// UTC of its step day, so each row applies from its step_jd inclusive.
// Before 1972-01-01 the first row's 10 s applies; after the last step, 37 s.
double lookup_tai_minus_utc(double jd_utc);

}  // namespace tellurix
