// The current instant from the host's wall clock.
#pragma once

#include "datetime.hpp"

namespace tellurix {

// The current UTC instant: one reading of the system clock, broken down as
// UTC (not local civil time), the nanosecond from the same reading at the
// clock's full resolution.
DateTime now();

}  // namespace tellurix
