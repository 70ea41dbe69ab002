#include "clock.hpp"

#include <chrono>
#include <cstdint>

#include "calendar.hpp"

namespace tellurix {
namespace {

// Floored quotient and remainder: the remainder is never negative, so a
// clock before 1970 still breaks down into a valid time of day.
struct DivMod {
    std::int64_t quot, rem;
};
DivMod floor_divmod(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b, r = a % b;
    if (r < 0) {
        q -= 1;
        r += b;
    }
    return {q, r};
}

constexpr std::int64_t kUnixEpochDayNumber = 2440588;  // Julian day number of 1970-01-01

}  // namespace

DateTime now() {
    using namespace std::chrono;
    // system_clock counts UTC seconds since 1970-01-01 without leap seconds.
    const std::int64_t ns =
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    const DivMod sec = floor_divmod(ns, 1000000000);
    const DivMod day = floor_divmod(sec.quot, 86400);
    const CalendarDate date = calendar_date_from_day_number(day.quot + kUnixEpochDayNumber);
    const auto seconds_of_day = static_cast<std::int32_t>(day.rem);
    return DateTime(static_cast<std::int32_t>(date.year), date.month, date.day,
                    seconds_of_day / 3600, seconds_of_day / 60 % 60, seconds_of_day % 60,
                    static_cast<std::int32_t>(sec.rem));
}

}  // namespace tellurix
