#include "datetime.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "../frames/nutation.hpp"
#include "calendar.hpp"
#include "constants.hpp"
#include "cpu_dispatch.hpp"
#include "eop.hpp"
#include "leap_seconds.hpp"
#include "time_scales.hpp"

DateTime::DateTime(std::int32_t year_, std::int32_t month_, std::int32_t day_, std::int32_t hour_,
                   std::int32_t minute_, std::int32_t second_, std::int32_t nanosecond_)
    : year(year_), month(month_), day(day_), hour(hour_), minute(minute_), second(second_),
      nanosecond(nanosecond_) {
    update();
}

namespace {

using namespace tellurix;

// The fourteen steps, in their fixed order.  Inlined into each of the entry
// points below, which differ only in the instructions the compiler may use.
TELLURIX_ALWAYS_INLINE void run_pipeline(DateTime& d) {
    // 1. Carry the time-of-day fields upward; commits only if no carry overflows.
    const TimeOfDay t = normalise_time_of_day({d.day, d.hour, d.minute, d.second, d.nanosecond});
    d.day = t.day;
    d.hour = t.hour;
    d.minute = t.minute;
    d.second = t.second;
    d.nanosecond = t.nanosecond;

    // 2-3. UTC dates.
    d.jd_utc = julian_date_from_calendar(d.year, d.month, d.day, d.hour, d.minute, d.second, d.nanosecond);
    d.mjd_utc = d.jd_utc - MJD_OFFSET_DAYS;

    // 4-5. Table values.  The pole coordinates of step 14 come from the same
    // interpolation, made once.
    d.tai_minus_utc = lookup_tai_minus_utc(d.jd_utc);
    const EopValues eop = interpolate_eop(d.mjd_utc);
    d.ut1_minus_utc = eop.ut1_minus_utc;

    // 6-8. UT1, TAI and TT.  Every MJD adds the same offset to mjd_utc rather
    // than subtracting 2400000.5 from the JD, which would lose its low bits.
    const double ut1_offset_days = d.ut1_minus_utc / SECONDS_PER_DAY;
    d.jd_ut1 = ut1_offset_days + d.jd_utc;
    d.mjd_ut1 = ut1_offset_days + d.mjd_utc;
    const double tai_offset_days = d.tai_minus_utc / SECONDS_PER_DAY;
    d.jd_tai = d.jd_utc + tai_offset_days;
    d.mjd_tai = d.mjd_utc + tai_offset_days;
    d.jd_tt = d.jd_tai + TT_MINUS_TAI_DAYS;
    d.mjd_tt = d.mjd_tai + TT_MINUS_TAI_DAYS;

    // 9-11.
    d.t_tt = (d.jd_tt - JD_J2000) / DAYS_PER_JULIAN_CENTURY;
    d.mean_obliquity = mean_obliquity_iau1980(d.t_tt);
    d.gmst = gmst_iau1982(d.jd_ut1);

    // 12-13.
    const NutationAngles n = nutation_iau1980(d.t_tt);
    d.dpsi = n.dpsi;
    d.deps = n.deps;
    d.gast = gast_iau1994(d.gmst, d.dpsi, d.mean_obliquity, d.t_tt);

    // 14.
    d.px = eop.px;
    d.py = eop.py;
}

// The pipeline with its callees inlined (the build links with link-time
// optimisation, so this reaches across the source files): for the baseline
// instruction set, and where the processor has them, for AVX2's three-operand
// 256-bit instructions.  Both perform the same IEEE operations in the same
// order, with no contraction into fused multiply-adds (no FMA is enabled), so
// they give the same bits; tests/test_dispatch.py checks that on every
// instant of a sweep.
TELLURIX_FLATTEN void update_baseline(DateTime& d) { run_pipeline(d); }

#if TELLURIX_X86_DISPATCH
__attribute__((target("avx2"))) TELLURIX_FLATTEN void update_avx2(DateTime& d) { run_pipeline(d); }
#endif

using UpdateFunction = void (*)(DateTime&);

// AVX2 where the processor has it, unless TELLURIX_DISABLE_AVX2 is set to a
// non-empty value other than "0" (for comparing the two, and for tracking a
// suspected miscompilation).
UpdateFunction choose_update() {
#if TELLURIX_X86_DISPATCH
    const char* disable = std::getenv("TELLURIX_DISABLE_AVX2");
    const bool disabled = disable != nullptr && disable[0] != '\0' && std::strcmp(disable, "0") != 0;
    __builtin_cpu_init();
    if (!disabled && __builtin_cpu_supports("avx2")) return update_avx2;
#endif
    return update_baseline;
}

}  // namespace

void DateTime::update() {
    // Chosen on the first call (a function-local static: safe whatever the
    // order in which the library's static objects are built).
    static const UpdateFunction update_function = choose_update();
    update_function(*this);
}

namespace tellurix {

CalendarFields calendar_fields_of_julian_date(double jd) {
    if (!jd_to_datetime_accepts(jd)) {
        std::ostringstream msg;
        msg.precision(17);
        msg << "jd_to_datetime: the Julian date must be a finite number from " << JD_TO_DATETIME_MIN
            << " to " << JD_TO_DATETIME_MAX << ", got " << jd;
        throw std::domain_error(msg.str());
    }
    // The civil day begins at .5: split the date into the Julian day number
    // of the civil day and the fraction of that day elapsed since 0h.  The
    // day number follows the same rounded fraction, so the two never
    // disagree by a day.
    const double whole = std::floor(jd);
    double day_fraction = (jd - whole) + 0.5;
    std::int64_t day_number = static_cast<std::int64_t>(whole);
    if (day_fraction >= 1.0) {
        day_fraction -= 1.0;
        day_number += 1;
    }
    const CalendarDate date = calendar_date_from_day_number(day_number);

    // Time of day, truncated (not rounded) to the nanosecond.
    double s = day_fraction * SECONDS_PER_DAY;
    const auto hour = static_cast<std::int32_t>(std::floor(s / 3600.0));
    s = s - 3600.0 * hour;
    const auto minute = static_cast<std::int32_t>(std::floor(s / 60.0));
    s = s - 60.0 * minute;
    const auto second = static_cast<std::int32_t>(s);
    const auto nanosecond = static_cast<std::int32_t>((s - second) * 1e9);

    return {static_cast<std::int32_t>(date.year), date.month, date.day, hour, minute, second,
            nanosecond};
}

}  // namespace tellurix

DateTime jd_to_datetime(double jd) {
    const tellurix::CalendarFields f = tellurix::calendar_fields_of_julian_date(jd);
    return DateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.nanosecond);
}
