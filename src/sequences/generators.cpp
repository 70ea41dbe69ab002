#include "generators.hpp"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../time/constants.hpp"

namespace tellurix {
namespace {

constexpr std::int32_t kInterruptInterval = 4096;
// Elements made together, by one jd_to_datetime_many while they are in the
// cache.
constexpr std::int32_t kBlock = 64;
static_assert(kInterruptInterval % kBlock == 0, "the interrupt check falls on a block boundary");

// The error of an element whose Julian date jd_to_datetime would refuse,
// named after the function the caller called.
[[noreturn]] void throw_element_out_of_range(const char* generator, std::int64_t i, double jd) {
    std::ostringstream msg;
    msg.precision(17);
    msg << generator << ": element " << i << " would have the Julian date " << jd
        << "; an element's Julian date must be a finite number from " << JD_TO_DATETIME_MIN
        << " to " << JD_TO_DATETIME_MAX;
    throw std::domain_error(msg.str());
}

// Elements jd = i * step + start for i in [0, count), each the instant of
// jd_to_datetime(jd), built in place in the array.
DateTimeArray evenly_spaced(const char* generator, double start, double step, std::int32_t count,
                            InterruptCheck check) {
    DateTimeArray::Storage elements;
    elements.reserve(static_cast<std::size_t>(count));
    double jd[kBlock];
    // 64-bit positions: the last block may end past the int32 range.
    for (std::int64_t i = 0; i < count; i += kBlock) {
        if (check != nullptr && i % kInterruptInterval == kInterruptInterval - kBlock) check();
        const std::int64_t n = count - i < kBlock ? count - i : kBlock;
        for (std::int64_t j = 0; j < n; ++j) {
            jd[j] = static_cast<double>(i + j) * step + start;
            // jd_to_datetime_many checks every date again, since it must refuse
            // a bad date from any caller; only this check can name the
            // generator and the element in its message.  Two comparisons per
            // element.
            if (!jd_to_datetime_accepts(jd[j])) throw_element_out_of_range(generator, i + j, jd[j]);
            elements.emplace_back(DateTime::FieldsOnly{}, 0, 0, 0, 0, 0, 0, 0);
        }
        jd_to_datetime_many(jd, static_cast<std::size_t>(n), elements.data() + i);
    }
    return DateTimeArray(std::move(elements));
}

}  // namespace

DateTimeArray linspace(const DateTime& dt1, const DateTime& dt2, std::int32_t n,
                       InterruptCheck check) {
    if (n < 0) {
        throw std::invalid_argument("linspace: the number of instants must not be negative, got " +
                                    std::to_string(n));
    }
    if (n == 0) return DateTimeArray();
    const double a = dt1.jd_utc;
    const double b = dt2.jd_utc;
    // One element has no spacing: it is dt1's instant, as numpy.linspace gives start.
    const double step = n == 1 ? 0.0 : (b - a) / static_cast<double>(n - 1);
    return evenly_spaced("linspace", a, step, n, check);
}

DateTimeArray arange(const DateTime& dt1, const DateTime& dt2, const TimeDelta& step,
                     InterruptCheck check) {
    const double a = dt1.jd_utc;
    const double b = dt2.jd_utc;
    const double step_days = step.total_seconds() / SECONDS_PER_DAY;
    const double q = (b - a) / step_days;
    const double count = std::trunc(q);
    if (!(count >= 0.0 && count <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        std::ostringstream msg;
        msg.precision(17);
        msg << "arange: the number of steps from dt1 to dt2 must be a number from 0 to 2147483647, got ";
        if (std::isnan(q)) {
            msg << "not a number";
        } else {
            msg << q;
        }
        msg << " (a step of " << step_days << " days over " << (b - a) << " days)";
        throw std::invalid_argument(msg.str());
    }
    return evenly_spaced("arange", a, step_days, static_cast<std::int32_t>(count), check);
}

}  // namespace tellurix
