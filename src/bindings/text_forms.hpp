// The text forms of DateTime and TimeDelta: the integer fields in plain,
// locale-independent decimal, nothing derived.
#pragma once

#include <string>

#include "../time/datetime.hpp"
#include "../time/timedelta.hpp"

namespace tellurix {

std::string datetime_repr(const DateTime& dt);   // <DateTime: 2021-3-5 7:8:9.123>
std::string datetime_str(const DateTime& dt);    // 2021-3-5 7:8:9.123
std::string timedelta_repr(const TimeDelta& td); // <TimeDelta: 1Y 2M 3D 4h 5m 6s 7ns>
std::string timedelta_str(const TimeDelta& td);  // 1Y 2M 3D 4h 5m 6s 7ns

}  // namespace tellurix
