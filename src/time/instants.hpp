// Instants given in other forms than calendar fields or one double Julian
// date: a two-part Julian date (any split, as ERFA and SGP4 write them) and
// a count of time units since 1970-01-01T00:00:00 UTC read as POSIX time
// (every day 86400 s, as numpy.datetime64 counts).  Each is turned exactly
// into the calendar fields of the instant, to the nanosecond; the record is
// then made from those fields like any other.
#pragma once

#include <cstdint>

#include "calendar.hpp"

namespace tellurix {

// The calendar fields of the instant nearest the exact sum jd1 + jd2 of a
// two-part UTC Julian date (days), to the nanosecond; a sum halfway between
// two nanoseconds goes to the even one.  The fields are those jd_to_datetime
// would give that instant: `update` maps them back to the same day and
// nanosecond.  false, leaving out unchanged, unless both parts are finite
// and their sum lies within the dates jd_to_datetime takes
// (JD_TO_DATETIME_MIN to JD_TO_DATETIME_MAX).
bool calendar_fields_of_two_part_julian_date(double jd1, double jd2, CalendarFields& out);

// The units of a numpy.datetime64 count.
enum class TimeUnit {
    year, month, week, day, hour, minute, second,
    millisecond, microsecond, nanosecond, picosecond, femtosecond, attosecond,
};

// The calendar fields of the instant value * multiple units after
// 1970-01-01T00:00:00 UTC, counted as POSIX time: days of 86400 s, no
// leap second; years and months count calendar years and months
// (proleptic Gregorian).  Units finer than a nanosecond are rounded to the
// nearest nanosecond, halfway to the even one.  false, leaving out
// unchanged, for a multiple outside 1 to 2^31 - 1 or an instant outside
// the dates jd_to_datetime takes.
bool calendar_fields_of_posix_count(std::int64_t value, std::int64_t multiple, TimeUnit unit,
                                    CalendarFields& out);

}  // namespace tellurix
