// Calendar arithmetic of the update pipeline: carrying the time-of-day
// fields, the UTC Julian date of calendar fields, and its inverse.
#pragma once

#include <cstdint>

namespace tellurix {

struct TimeOfDay {
    std::int32_t day, hour, minute, second, nanosecond;
};

// Carries nanoseconds into seconds, seconds into minutes, minutes into hours
// and hours into days, upward only: negative fields are left as they are and
// `day` is never carried into the month.  Uses division and remainder, so any
// int32 input is carried at once.  Throws std::overflow_error naming the
// field that a carry would take past the signed 32-bit range.
TimeOfDay normalise_time_of_day(TimeOfDay t);

// UTC Julian date of calendar fields (days).  Proleptic Gregorian calendar
// for every year; the century quotients truncate toward zero.  Linear in day,
// hour, minute, second and nanosecond, so out-of-range fields count on from
// the start of the month.  Meeus, Astronomical Algorithms (1998), ch. 7.
double julian_date_from_calendar(std::int32_t year, std::int32_t month, std::int32_t day,
                                 std::int32_t hour, std::int32_t minute, std::int32_t second,
                                 std::int32_t nanosecond);

// An instant's UTC day and time of day, each exact where a one-double Julian
// date is not (its last place is 40 us near 2000): the Julian date of 0h of
// the day (a whole number and a half, exact) and the seconds from then to
// the instant (exact to the nanosecond's rounding, 1.5e-11 s).
struct UtcDay {
    double jd_0h;
    double seconds;
};

// The UtcDay of calendar fields, each field counted as it stands (as
// julian_date_from_calendar counts them): jd_0h + seconds / 86400 is their
// Julian date.
UtcDay utc_day_of_calendar(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                           std::int32_t minute, std::int32_t second, std::int32_t nanosecond);

// The seven calendar fields of an instant, as DateTime stores them.
struct CalendarFields {
    std::int32_t year, month, day, hour, minute, second, nanosecond;
};

struct CalendarDate {
    std::int64_t year;
    std::int32_t month;  // 1..12
    std::int32_t day;    // 1..31
};

// The calendar date whose 0h UTC Julian date, by julian_date_from_calendar,
// is day_number - 0.5 (day_number is the Julian day number of that civil
// day).  Valid for |day_number| < 2^40.
CalendarDate calendar_date_from_day_number(std::int64_t day_number);

}  // namespace tellurix
