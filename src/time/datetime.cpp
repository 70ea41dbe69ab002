#include "datetime.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "../frames/nutation.hpp"
#include "calendar.hpp"
#include "constants.hpp"
#include "eop.hpp"
#include "leap_seconds.hpp"
#include "time_scales.hpp"

DateTime::DateTime(std::int32_t year_, std::int32_t month_, std::int32_t day_, std::int32_t hour_,
                   std::int32_t minute_, std::int32_t second_, std::int32_t nanosecond_)
    : year(year_), month(month_), day(day_), hour(hour_), minute(minute_), second(second_),
      nanosecond(nanosecond_) {
    update();
}

void DateTime::update() {
    using namespace tellurix;

    // 1. Carry the time-of-day fields upward; commits only if no carry overflows.
    const TimeOfDay t = normalise_time_of_day({day, hour, minute, second, nanosecond});
    day = t.day;
    hour = t.hour;
    minute = t.minute;
    second = t.second;
    nanosecond = t.nanosecond;

    // 2-3. UTC dates.
    jd_utc = julian_date_from_calendar(year, month, day, hour, minute, second, nanosecond);
    mjd_utc = jd_utc - MJD_OFFSET_DAYS;

    // 4-5. Table values.  The pole coordinates of step 14 come from the same
    // interpolation, made once.
    tai_minus_utc = lookup_tai_minus_utc(jd_utc);
    const EopValues eop = interpolate_eop(mjd_utc);
    ut1_minus_utc = eop.ut1_minus_utc;

    // 6-8. UT1, TAI and TT.  Every MJD adds the same offset to mjd_utc rather
    // than subtracting 2400000.5 from the JD, which would lose its low bits.
    const double ut1_offset_days = ut1_minus_utc / SECONDS_PER_DAY;
    jd_ut1 = ut1_offset_days + jd_utc;
    mjd_ut1 = ut1_offset_days + mjd_utc;
    const double tai_offset_days = tai_minus_utc / SECONDS_PER_DAY;
    jd_tai = jd_utc + tai_offset_days;
    mjd_tai = mjd_utc + tai_offset_days;
    jd_tt = jd_tai + TT_MINUS_TAI_DAYS;
    mjd_tt = mjd_tai + TT_MINUS_TAI_DAYS;

    // 9-11.
    t_tt = (jd_tt - JD_J2000) / DAYS_PER_JULIAN_CENTURY;
    mean_obliquity = mean_obliquity_iau1980(t_tt);
    gmst = gmst_iau1982(jd_ut1);

    // 12-13.
    const NutationAngles n = nutation_iau1980(t_tt);
    dpsi = n.dpsi;
    deps = n.deps;
    gast = gast_iau1994(gmst, dpsi, mean_obliquity, t_tt);

    // 14.
    px = eop.px;
    py = eop.py;
}

namespace tellurix {

CalendarFields calendar_fields_of_julian_date(double jd) {
    if (!(jd >= JD_TO_DATETIME_MIN && jd <= JD_TO_DATETIME_MAX)) {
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
