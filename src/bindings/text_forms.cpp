/*
 * Builds the strings that Python's `__str__` and `__repr__` return, each repr wrapping its str
 * form.
 */
#include "text_forms.hpp"

namespace tellurix {

// std::to_string of an integer is locale independent: no grouping, "-" sign.
using std::to_string;

std::string datetime_str(const DateTime& dt) {
    // No field is zero-padded, so the digits after the point count nanoseconds: 5 gives ".5", not
    // ".000000005".
    return to_string(dt.year) + "-" + to_string(dt.month) + "-" + to_string(dt.day) + " " +
           to_string(dt.hour) + ":" + to_string(dt.minute) + ":" + to_string(dt.second) + "." +
           to_string(dt.nanosecond);
}

std::string datetime_repr(const DateTime& dt) { return "<DateTime: " + datetime_str(dt) + ">"; }

std::string timedelta_str(const TimeDelta& td) {
    // Zero fields stay and nothing carries over: 90 minutes alone gives "0h 90m", and each
    // negative field keeps its own sign.
    return to_string(td.years) + "Y " + to_string(td.months) + "M " + to_string(td.days) + "D " +
           to_string(td.hours) + "h " + to_string(td.minutes) + "m " + to_string(td.seconds) + "s " +
           to_string(td.nanoseconds) + "ns";
}

std::string timedelta_repr(const TimeDelta& td) { return "<TimeDelta: " + timedelta_str(td) + ">"; }

}  // namespace tellurix
