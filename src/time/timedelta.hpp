// TimeDelta: a calendar-aware duration of seven independent counts, and the
// field-by-field arithmetic of instants.
#pragma once

#include <cstdint>

#include "datetime.hpp"

struct TimeDelta {
    std::int32_t years = 0;
    std::int32_t months = 0;
    std::int32_t days = 0;
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t nanoseconds = 0;

    TimeDelta() = default;
    TimeDelta(std::int32_t years_, std::int32_t months_ = 0, std::int32_t days_ = 0,
              std::int32_t hours_ = 0, std::int32_t minutes_ = 0, std::int32_t seconds_ = 0,
              std::int32_t nanoseconds_ = 0)
        : years(years_), months(months_), days(days_), hours(hours_), minutes(minutes_),
          seconds(seconds_), nanoseconds(nanoseconds_) {}

    // Elapsed-time approximation in seconds: a year counts 365.25 days, a
    // month 31 days.  Integer products in 64 bits, so no count overflows.
    double total_seconds() const;
};

// Shift every calendar field by the count of the same rank, then run
// `update` on the result: field-wise calendar arithmetic, no borrow, no
// carry of days into months.  Throw std::overflow_error naming the first
// field, from year down to nanosecond, whose sum or difference leaves the
// signed 32-bit range.
DateTime operator+(const DateTime& dt, const TimeDelta& td);
DateTime operator-(const DateTime& dt, const TimeDelta& td);

// How the calendar fields differ, field by field (not the elapsed time).
// Throws std::overflow_error naming the first field, from year down to
// nanosecond, that leaves the int32 range.
TimeDelta operator-(const DateTime& a, const DateTime& b);
