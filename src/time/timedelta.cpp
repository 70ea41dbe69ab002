/*
 * Moves a DateTime by a TimeDelta and subtracts one DateTime from another, treating the seven
 * calendar fields as independent integers. Each result is computed in 64 bits and passes through
 * one range check before a constructor receives it, so a field that does not fit in 32 bits raises
 * std::overflow_error. Nothing is carried or borrowed between fields here. The conversion to
 * seconds stands apart and uses fixed lengths for years and months.
 */
#include "timedelta.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The message is built only on failure, keeping the shift free of allocation.
std::int32_t checked_field(std::int64_t value, const char* left, const char* op, const char* right) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error(std::string(left) + op + right + " = " + std::to_string(value) +
                                  " is outside the signed 32-bit range");
    }
    return static_cast<std::int32_t>(value);
}

// The seven fields are checked in the order year, month, day, hour, minute,
// second, nanosecond, so an error names the first field that leaves the
// range (the arguments of one call are evaluated in no fixed order).
template <int Sign>
DateTime shifted(const DateTime& dt, const TimeDelta& td) {
    const char* const op = Sign > 0 ? " + " : " - ";
    // Widening before the sign is applied matters: negating -2147483648 does not fit in 32 bits. A
    // day of 2147483647 plus 1 reaches the check as 2147483648 and throws instead of wrapping.
    auto field = [op](std::int32_t a, std::int32_t b, const char* name_a, const char* name_b) {
        return checked_field(static_cast<std::int64_t>(a) + Sign * static_cast<std::int64_t>(b),
                             name_a, op, name_b);
    };
    const std::int32_t year = field(dt.year, td.years, "DateTime.year", "TimeDelta.years");
    const std::int32_t month = field(dt.month, td.months, "DateTime.month", "TimeDelta.months");
    const std::int32_t day = field(dt.day, td.days, "DateTime.day", "TimeDelta.days");
    const std::int32_t hour = field(dt.hour, td.hours, "DateTime.hour", "TimeDelta.hours");
    const std::int32_t minute = field(dt.minute, td.minutes, "DateTime.minute", "TimeDelta.minutes");
    const std::int32_t second = field(dt.second, td.seconds, "DateTime.second", "TimeDelta.seconds");
    const std::int32_t nanosecond =
        field(dt.nanosecond, td.nanoseconds, "DateTime.nanosecond", "TimeDelta.nanoseconds");
    // The sums go in uncarried: hour 23 plus 2 hours is passed as 25.
    return DateTime(year, month, day, hour, minute, second, nanosecond);
}

}  // namespace

// A year counts as 365.25 days and a month as 31, so 12 months (32140800 s) exceed one year
// (31557600 s).
double TimeDelta::total_seconds() const {
    // In 32 bits, days * 86400 would overflow from 24856 days on. The largest 64-bit product, for
    // months, stays below 2^53 and so converts to double exactly.
    const auto i64 = [](std::int32_t v) { return static_cast<std::int64_t>(v); };
    return static_cast<double>(years) * 365.25 * 24 * 60 * 60 +
           static_cast<double>(i64(months) * 2678400) + static_cast<double>(i64(days) * 86400) +
           static_cast<double>(i64(hours) * 3600) + static_cast<double>(i64(minutes) * 60) +
           static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

DateTime operator+(const DateTime& dt, const TimeDelta& td) { return shifted<+1>(dt, td); }

DateTime operator-(const DateTime& dt, const TimeDelta& td) { return shifted<-1>(dt, td); }

// Fields may differ in sign: 1 March minus 31 January of the same year gives months 2 and days
// -30.
TimeDelta operator-(const DateTime& a, const DateTime& b) {
    auto diff = [](std::int32_t x, std::int32_t y, const char* name) {
        return checked_field(static_cast<std::int64_t>(x) - y, name, " - ", name);
    };
    // In field order, as for the shifts.
    const std::int32_t years = diff(a.year, b.year, "DateTime.year");
    const std::int32_t months = diff(a.month, b.month, "DateTime.month");
    const std::int32_t days = diff(a.day, b.day, "DateTime.day");
    const std::int32_t hours = diff(a.hour, b.hour, "DateTime.hour");
    const std::int32_t minutes = diff(a.minute, b.minute, "DateTime.minute");
    const std::int32_t seconds = diff(a.second, b.second, "DateTime.second");
    const std::int32_t nanoseconds = diff(a.nanosecond, b.nanosecond, "DateTime.nanosecond");
    return TimeDelta(years, months, days, hours, minutes, seconds, nanoseconds);
}
