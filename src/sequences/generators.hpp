// Evenly spaced instants between two DateTime values, spaced in jd_utc, each
// the instant jd_to_datetime makes of its date (the whole update pipeline,
// run for several elements at once by tellurix::jd_to_datetime_many).
#pragma once

#include <cstdint>

#include "../time/timedelta.hpp"
#include "datetime_array.hpp"

namespace tellurix {

// Called every few thousand elements of a long generation; may throw to
// abandon it (the Python binding checks for pending signals here).
using InterruptCheck = void (*)();

// n instants from dt1 to dt2, both included.  n = 1 gives
// jd_to_datetime(dt1.jd_utc): dt1's Julian date, with the calendar fields of
// that date rather than dt1's own (they differ below the date's resolution,
// about 40 microseconds today).
// std::invalid_argument for n < 0; std::domain_error naming linspace and the
// element when an element's Julian date is one jd_to_datetime refuses.
DateTimeArray linspace(const DateTime& dt1, const DateTime& dt2, std::int32_t n,
                       InterruptCheck check = nullptr);

// Instants from dt1 by steps of step.total_seconds() / 86400 days, stopping
// before dt2.  std::invalid_argument when the count (b - a) / step is not a
// number, negative, or beyond the signed 32-bit range; std::domain_error
// naming arange and the element as for linspace.
DateTimeArray arange(const DateTime& dt1, const DateTime& dt2, const TimeDelta& step,
                     InterruptCheck check = nullptr);

}  // namespace tellurix
