#include "calendar.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "cpu_dispatch.hpp"
#include "lanes.hpp"

namespace tellurix {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Carries the whole multiples of `limit` in `from` into `to`, if `from` is
// at or above it; a negative `from` stays as it is.  Refuses to take `to`
// past the int32 range, before anything is changed.
[[noreturn]] TELLURIX_COLD void refuse_carry(const char* from_name, const char* to_name, std::int64_t sum) {
    throw std::overflow_error(std::string("DateTime: carrying ") + from_name + " into " + to_name +
                              " takes " + to_name + " to " + std::to_string(sum) +
                              ", beyond the signed 32-bit range");
}

TELLURIX_ALWAYS_INLINE void carry(std::int32_t& from, std::int32_t& to, std::int32_t limit,
                                  const char* from_name, const char* to_name) {
    if (from < limit) return;
    const std::int64_t sum = static_cast<std::int64_t>(to) + from / limit;
    if (sum > kInt32Max) refuse_carry(from_name, to_name, sum);
    to = static_cast<std::int32_t>(sum);
    from %= limit;
}

// The UTC Julian date of 0h of the fields' day: floor(30.6001 (m + 1)) +
// floor(365.25 y) + B + 1720996.5 + day, a whole number and a half, exact
// (every term is below 2^52 in magnitude).
TELLURIX_ALWAYS_INLINE double julian_date_at_0h(std::int32_t year, std::int32_t month, std::int32_t day) {
    // January and February count as months 13 and 14 of the year before, so
    // the leap day falls at the end of the counting year.  64-bit integers:
    // year - 1 must not overflow for the most negative year.
    std::int64_t y = year;
    std::int64_t m = month;
    if (month <= 2) {
        y = y - 1;
        m = m + 12;
    }
    // Gregorian century correction; C++ integer division truncates toward
    // zero, which is the quotient this formula is defined with.
    const std::int64_t b = y / 400 - y / 100;
    return floor_exact(30.6001 * static_cast<double>(m + 1)) + floor_exact(365.25 * static_cast<double>(y)) +
           static_cast<double>(b) + 1720996.5 + day;
}

}  // namespace

TimeOfDay normalise_time_of_day(TimeOfDay t) {
    carry(t.nanosecond, t.second, 1000000000, "nanosecond", "second");
    carry(t.second, t.minute, 60, "second", "minute");
    carry(t.minute, t.hour, 60, "minute", "hour");
    carry(t.hour, t.day, 24, "hour", "day");
    return t;
}

double julian_date_from_calendar(std::int32_t year, std::int32_t month, std::int32_t day,
                                 std::int32_t hour, std::int32_t minute, std::int32_t second,
                                 std::int32_t nanosecond) {
    const double day_fraction =
        (((static_cast<double>(nanosecond) / 1e9 + second) / 60.0 + minute) / 60.0 + hour) / 24.0;
    return julian_date_at_0h(year, month, day) + day_fraction;
}

UtcDay utc_day_of_calendar(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                           std::int32_t minute, std::int32_t second, std::int32_t nanosecond) {
    // Whole seconds as a 64-bit integer (|value| < 2^43), exact as a double;
    // the nanoseconds rounded once, and the sum once.
    const std::int64_t whole = (static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60) +
                               second;
    return {julian_date_at_0h(year, month, day), static_cast<double>(whole) + static_cast<double>(nanosecond) / 1e9};
}

CalendarDate calendar_date_from_day_number(std::int64_t day_number) {
    // Proleptic Gregorian date of a Julian day number by exact integer
    // arithmetic over 400-year eras (H. Hinnant, "chrono-Compatible Low-Level
    // Date Algorithms"), counted from 0000-03-01 so the leap day ends the year.
    const std::int64_t z = day_number - 1721120;  // days since 0000-03-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t day_of_era = z - era * 146097;  // [0, 146096]
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t march_year = year_of_era + era * 400;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);  // [0, 365]
    const std::int64_t mp = (5 * day_of_year + 2) / 153;                        // March = 0
    CalendarDate date;
    date.day = static_cast<std::int32_t>(day_of_year - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<std::int32_t>(mp < 10 ? mp + 3 : mp - 9);
    date.year = march_year + (date.month <= 2 ? 1 : 0);

    // julian_date_from_calendar truncates its century quotients toward zero.
    // For a negative counting year divisible by 100 but not by 400 that gives
    // one day more than the floored Gregorian rule: such a year (March to
    // February) starts with an extra 29 February and its dates all map one
    // day later.  Step back one day so the formula maps the date to
    // day_number.
    const bool truncation_shifted = march_year < 0 && march_year % 100 == 0 && march_year % 400 != 0;
    if (truncation_shifted) {
        static constexpr std::int32_t kDaysInMonth[13] = {0,  31, 28, 31, 30, 31, 30,
                                                         31, 31, 30, 31, 30, 31};
        if (date.day > 1) {
            date.day -= 1;
        } else if (date.month == 3) {
            date.month = 2;  // the 29 February that the truncated quotient adds
            date.day = 29;
        } else if (date.month == 1) {
            date.year -= 1;
            date.month = 12;
            date.day = 31;
        } else {
            date.month -= 1;  // February is excluded above, so every length is fixed
            date.day = kDaysInMonth[date.month];
        }
    }
    return date;
}

}  // namespace tellurix
