#include "datetime.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "../frames/fundamental_arguments.hpp"
#include "../frames/nutation_series.hpp"
#include "calendar.hpp"
#include "constants.hpp"
#include "cpu_dispatch.hpp"
#include "eop.hpp"
#include "lanes.hpp"
#include "leap_seconds.hpp"
#include "time_scales.hpp"
#include "update_paths.hpp"

DateTime::DateTime(std::int32_t year_, std::int32_t month_, std::int32_t day_, std::int32_t hour_,
                   std::int32_t minute_, std::int32_t second_, std::int32_t nanosecond_)
    : DateTime(FieldsOnly{}, year_, month_, day_, hour_, minute_, second_, nanosecond_) {
    update();
}

DateTime::DateTime(FieldsOnly, std::int32_t year_, std::int32_t month_, std::int32_t day_,
                   std::int32_t hour_, std::int32_t minute_, std::int32_t second_,
                   std::int32_t nanosecond_)
    : year(year_), month(month_), day(day_), hour(hour_), minute(minute_), second(second_),
      nanosecond(nanosecond_), jd_utc(), jd_ut1(), jd_tai(), jd_tt(), mjd_utc(), mjd_ut1(),
      mjd_tai(), mjd_tt(), t_tt(), gmst(), gast(), dpsi(), deps(), mean_obliquity(), px(), py(),
      tai_minus_utc(), ut1_minus_utc() {}

namespace {

using namespace tellurix;

// The derived values of one instant per lane of V.
template <class V>
struct Derived {
    V jd_utc, jd_ut1, jd_tai, jd_tt, mjd_utc, mjd_ut1, mjd_tai, mjd_tt, t_tt;
    V gmst, gast, dpsi, deps, mean_obliquity, px, py, tai_minus_utc, ut1_minus_utc;
};

// Steps 3 to 14 of the pipeline, from the UTC Julian date of each lane.
// One template for one instant (V = double) and for several (a vector):
// each lane performs the one-instant operations in the same order, so it
// gives the same bits.  Returns the lanes whose sines could not be reduced
// (vectors only; one instant takes the library's sine there itself): their
// values are meaningless and the caller computes them one at a time.
template <class V>
TELLURIX_ALWAYS_INLINE MaskOf<V> derive(V jd_utc, Derived<V>& d) {
    constexpr int N = kLaneCount<V>;
    d.jd_utc = jd_utc;
    d.mjd_utc = d.jd_utc - MJD_OFFSET_DAYS;

    // 4-5. Table values, looked up for each lane's own instant.  The pole
    // coordinates of step 14 come from the same interpolation, made once.
    double tai_minus_utc[N], ut1_minus_utc[N], px[N], py[N];
    for (int i = 0; i < N; ++i) {
        tai_minus_utc[i] = lookup_tai_minus_utc(lane(d.jd_utc, i));
        const EopValues eop = interpolate_eop(lane(d.mjd_utc, i));
        ut1_minus_utc[i] = eop.ut1_minus_utc;
        px[i] = eop.px;
        py[i] = eop.py;
    }
    d.tai_minus_utc = load_lanes<V>(tai_minus_utc);
    d.ut1_minus_utc = load_lanes<V>(ut1_minus_utc);

    // 6-8. UT1, TAI and TT.  Every MJD adds the same offset to mjd_utc rather
    // than subtracting 2400000.5 from the JD, which would lose its low bits.
    const V ut1_offset_days = d.ut1_minus_utc / SECONDS_PER_DAY;
    d.jd_ut1 = ut1_offset_days + d.jd_utc;
    d.mjd_ut1 = ut1_offset_days + d.mjd_utc;
    const V tai_offset_days = d.tai_minus_utc / SECONDS_PER_DAY;
    d.jd_tai = d.jd_utc + tai_offset_days;
    d.mjd_tai = d.mjd_utc + tai_offset_days;
    d.jd_tt = d.jd_tai + TT_MINUS_TAI_DAYS;
    d.mjd_tt = d.mjd_tai + TT_MINUS_TAI_DAYS;

    // 9-11.
    d.t_tt = (d.jd_tt - JD_J2000) / DAYS_PER_JULIAN_CENTURY;
    d.mean_obliquity = mean_obliquity_iau1980(d.t_tt);
    d.gmst = gmst_iau1982(d.jd_ut1);

    // 12-13.  The equation of the equinoxes takes sin(Om) from the series.
    const FundamentalArgumentsOf<V> a = fundamental_arguments(d.t_tt);
    SinCosOf<V> sc[5];
    MaskOf<V> beyond_arguments;
    sincos_of_arguments(a, sc, beyond_arguments);
    const NutationAnglesOf<V> n = nutation_from_sincos(sc, d.t_tt);
    d.dpsi = n.dpsi;
    d.deps = n.deps;
    MaskOf<V> beyond_equinox;
    const EquinoxSinesOf<V> e = equinox_sines(a.om, d.mean_obliquity, beyond_equinox);
    d.gast = gast_iau1994(d.gmst, d.dpsi, e.cos_eps0, sc[4].sin, e.sin_2om);

    // 14.
    d.px = load_lanes<V>(px);
    d.py = load_lanes<V>(py);
    return mask_or(beyond_arguments, beyond_equinox);
}

// Lane i of the derived values into a record.
template <class V>
TELLURIX_ALWAYS_INLINE void store_lane(const Derived<V>& d, int i, DateTime& r) {
    r.jd_utc = lane(d.jd_utc, i);
    r.jd_ut1 = lane(d.jd_ut1, i);
    r.jd_tai = lane(d.jd_tai, i);
    r.jd_tt = lane(d.jd_tt, i);
    r.mjd_utc = lane(d.mjd_utc, i);
    r.mjd_ut1 = lane(d.mjd_ut1, i);
    r.mjd_tai = lane(d.mjd_tai, i);
    r.mjd_tt = lane(d.mjd_tt, i);
    r.t_tt = lane(d.t_tt, i);
    r.gmst = lane(d.gmst, i);
    r.gast = lane(d.gast, i);
    r.dpsi = lane(d.dpsi, i);
    r.deps = lane(d.deps, i);
    r.mean_obliquity = lane(d.mean_obliquity, i);
    r.px = lane(d.px, i);
    r.py = lane(d.py, i);
    r.tai_minus_utc = lane(d.tai_minus_utc, i);
    r.ut1_minus_utc = lane(d.ut1_minus_utc, i);
}

// Steps 1-2: carry the time-of-day fields upward (throws, changing nothing,
// if a carry overflows) and return the UTC Julian date.
TELLURIX_ALWAYS_INLINE TimeOfDay carried_time_of_day(const DateTime& r) {
    return normalise_time_of_day({r.day, r.hour, r.minute, r.second, r.nanosecond});
}
TELLURIX_ALWAYS_INLINE double commit_time_of_day(DateTime& r, const TimeOfDay& t) {
    r.day = t.day;
    r.hour = t.hour;
    r.minute = t.minute;
    r.second = t.second;
    r.nanosecond = t.nanosecond;
    return julian_date_from_calendar(r.year, r.month, r.day, r.hour, r.minute, r.second, r.nanosecond);
}

// The fourteen steps for one record.
TELLURIX_ALWAYS_INLINE void run_pipeline(DateTime& r) {
    const double jd_utc = commit_time_of_day(r, carried_time_of_day(r));
    Derived<double> d;
    derive(jd_utc, d);
    store_lane(d, 0, r);
}

// The fourteen steps for 1 <= count <= lanes records, one per lane.  Every
// carry is checked before any record changes; lanes past count repeat the
// last record's date and are not stored.
template <class V>
TELLURIX_ALWAYS_INLINE void run_pipeline_block(DateTime* r, std::size_t count) {
    constexpr int N = kLaneCount<V>;
    const int n = static_cast<int>(count);
    TimeOfDay t[N];
    for (int i = 0; i < n; ++i) t[i] = carried_time_of_day(r[i]);
    double jd_utc[N];
    for (int i = 0; i < N; ++i) jd_utc[i] = i < n ? commit_time_of_day(r[i], t[i]) : jd_utc[n - 1];
    Derived<V> d;
    const MaskOf<V> beyond = derive(load_lanes<V>(jd_utc), d);
    for (int i = 0; i < n; ++i) {
        if (lane_set(beyond, i)) {
            Derived<double> one;
            derive(jd_utc[i], one);
            store_lane(one, 0, r[i]);
        } else {
            store_lane(d, i, r[i]);
        }
    }
}

template <class V>
TELLURIX_ALWAYS_INLINE void run_pipeline_blocks(DateTime* records, std::size_t count) {
    constexpr std::size_t kLanes = kLaneCount<V>;
    for (std::size_t i = 0; i < count; i += kLanes) {
        run_pipeline_block<V>(records + i, count - i < kLanes ? count - i : kLanes);
    }
}

}  // namespace

// The pipeline with its callees inlined: for the baseline instruction set
// (two lanes of SSE2), and where the processor has them, for AVX2's
// three-operand 256-bit instructions (four lanes).  All perform the same
// IEEE operations in the same order, with no contraction into fused
// multiply-adds (no FMA is enabled), so they give the same bits;
// tests/native/test_update_paths.cpp calls each and compares.
namespace tellurix {

TELLURIX_FLATTEN void update_baseline(DateTime& d) { run_pipeline(d); }

TELLURIX_FLATTEN void update_many_baseline(DateTime* records, std::size_t count) {
    run_pipeline_blocks<Lanes2>(records, count);
}

#if TELLURIX_X86_DISPATCH
TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void update_avx2(DateTime& d) { run_pipeline(d); }

TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void update_many_avx2(DateTime* records, std::size_t count) {
    run_pipeline_blocks<Lanes4>(records, count);
}
#endif

void update_many(DateTime* records, std::size_t count) {
#if TELLURIX_X86_DISPATCH
    if (cpu_has_avx2()) return update_many_avx2(records, count);
#endif
    update_many_baseline(records, count);
}

}  // namespace tellurix

void DateTime::update() {
#if TELLURIX_X86_DISPATCH
    if (tellurix::cpu_has_avx2()) return tellurix::update_avx2(*this);
#endif
    tellurix::update_baseline(*this);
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
    const double whole = floor_exact(jd);
    double day_fraction = (jd - whole) + 0.5;
    std::int64_t day_number = static_cast<std::int64_t>(whole);
    if (day_fraction >= 1.0) {
        day_fraction -= 1.0;
        day_number += 1;
    }
    const CalendarDate date = calendar_date_from_day_number(day_number);

    // Time of day, truncated (not rounded) to the nanosecond.
    double s = day_fraction * SECONDS_PER_DAY;
    const auto hour = static_cast<std::int32_t>(floor_exact(s / 3600.0));
    s = s - 3600.0 * hour;
    const auto minute = static_cast<std::int32_t>(floor_exact(s / 60.0));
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
