// The update pipeline as inline templates on the lane types of lanes.hpp:
// one instant (V = double) or one per lane of a vector.  Each build of the
// pipeline (pipeline_baseline.cpp and pipeline_avx2.cpp for the built-in
// Earth-orientation table, the *_user_eop.cpp files for a table of the
// user's) instantiates them for its instruction set in a file of its own,
// so that the builds compile side by side; update_paths.hpp declares them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "../frames/fundamental_arguments.hpp"
#include "../frames/nutation_series.hpp"
#include "calendar.hpp"
#include "constants.hpp"
#include "cpu_dispatch.hpp"
#include "datetime.hpp"
#include "eop.hpp"
#include "lanes.hpp"
#include "leap_seconds.hpp"
#include "time_scales.hpp"

namespace tellurix {

// Throws the domain error of a Julian date that jd_to_datetime refuses
// (datetime.cpp).
[[noreturn]] TELLURIX_COLD void refuse_julian_date(double jd);

namespace pipeline {

TELLURIX_ALWAYS_INLINE void check_julian_date(double jd) {
    if (!jd_to_datetime_accepts(jd)) refuse_julian_date(jd);
}

// A Julian date of the accepted domain split into the Julian day number of
// its civil day and the time of day, truncated (not rounded) to the
// nanosecond: whole numbers, held as doubles, lane by lane.
template <class V>
struct DaySplit {
    V day_number, hour, minute, second, nanosecond;
};

template <class V>
TELLURIX_ALWAYS_INLINE DaySplit<V> split_julian_date(V jd) {
    // The civil day begins at .5: the fraction of the day elapsed since 0h,
    // and the day number following the same rounded fraction, so the two
    // never disagree by a day.  Every value is below 2^52 in magnitude.
    const V whole = floor_small(jd);
    V day_fraction = (jd - whole) + 0.5;
    const auto next_day = day_fraction >= 1.0;
    day_fraction = select(next_day, day_fraction - 1.0, day_fraction);
    DaySplit<V> t;
    t.day_number = select(next_day, whole + 1.0, whole);

    V s = day_fraction * SECONDS_PER_DAY;
    t.hour = floor_small(s / 3600.0);
    s = s - 3600.0 * t.hour;
    t.minute = floor_small(s / 60.0);
    s = s - 60.0 * t.minute;
    t.second = trunc_small(s);
    t.nanosecond = trunc_small((s - t.second) * 1e9);
    return t;
}

// The calendar fields of lane i (each value fits its integer: the domain
// keeps the year, and the time of day lies within one day).
template <class V>
TELLURIX_ALWAYS_INLINE CalendarFields fields_of(const DaySplit<V>& t, int i) {
    const CalendarDate date = calendar_date_from_day_number(static_cast<std::int64_t>(lane(t.day_number, i)));
    return {static_cast<std::int32_t>(date.year), date.month, date.day,
            static_cast<std::int32_t>(lane(t.hour, i)), static_cast<std::int32_t>(lane(t.minute, i)),
            static_cast<std::int32_t>(lane(t.second, i)), static_cast<std::int32_t>(lane(t.nanosecond, i))};
}

// Where derive takes the pole coordinates and UT1-UTC from: the built-in
// table, or a table of the user's.  The choice is made once per call of the
// batched entry points, so that neither pipeline tests it per instant.
struct BuiltInEop {
    EopValues at(double mjd_utc) const { return interpolate_eop(mjd_utc); }
};
struct UserEop {
    const EopTable& table;
    EopValues at(double mjd_utc) const { return interpolate_eop(table, mjd_utc); }
};

// The derived values of one instant per lane of V.
template <class V>
struct Derived {
    V jd_utc, jd_ut1, jd_tai, jd_tt, mjd_utc, mjd_ut1, mjd_tai, mjd_tt, t_tt;
    V gmst, gast, dpsi, deps, mean_obliquity, px, py, tai_minus_utc, ut1_minus_utc;
};

// Each lane's UTC day (calendar.hpp's UtcDay), for GMST.
template <class V>
struct UtcDayOf {
    V jd_0h, seconds;
};

// Steps 3 to 14 of the pipeline, from the UTC Julian date of each lane and
// its day (exact, for GMST):
// all of them, or with Derivation::earth_rotation only those that the
// Earth-rotation and polar-motion matrices read (UT1, GMST and the pole).
// One template for one instant (V = double) and for several (a vector):
// each lane performs the one-instant operations in the same order, so it
// gives the same bits.  Returns the lanes whose sines could not be reduced
// (vectors only; one instant takes the library's sine there itself): their
// values are meaningless and the caller computes them one at a time.
// Earth orientation from eop (BuiltInEop or UserEop).
template <class V, Derivation What, class Eop>
TELLURIX_ALWAYS_INLINE MaskOf<V> derive(V jd_utc, const UtcDayOf<V>& day, Derived<V>& d, const Eop& eop) {
    constexpr int N = kLaneCount<V>;
    constexpr bool kEverything = What == Derivation::everything;
    d.jd_utc = jd_utc;
    d.mjd_utc = d.jd_utc - MJD_OFFSET_DAYS;

    // 4-5. Table values, looked up for each lane's own instant.  The pole
    // coordinates of step 14 come from the same interpolation, made once.
    double tai_minus_utc[N], ut1_minus_utc[N], px[N], py[N];
    for (int i = 0; i < N; ++i) {
        if constexpr (kEverything) tai_minus_utc[i] = lookup_tai_minus_utc(lane(d.jd_utc, i));
        const EopValues v = eop.at(lane(d.mjd_utc, i));
        ut1_minus_utc[i] = v.ut1_minus_utc;
        px[i] = v.px;
        py[i] = v.py;
    }
    d.ut1_minus_utc = load_lanes<V>(ut1_minus_utc);
    // 14.
    d.px = load_lanes<V>(px);
    d.py = load_lanes<V>(py);

    // 6. UT1.  Every MJD adds the same offset to mjd_utc rather than
    // subtracting 2400000.5 from the JD, which would lose its low bits.
    const V ut1_offset_days = d.ut1_minus_utc / SECONDS_PER_DAY;
    d.jd_ut1 = ut1_offset_days + d.jd_utc;
    d.mjd_ut1 = ut1_offset_days + d.mjd_utc;
    // 11.  From the exact day and time of day, not from jd_ut1.
    d.gmst = gmst_iau1982(day.jd_0h, day.seconds + d.ut1_minus_utc);
    if constexpr (!kEverything) return MaskOf<V>{};

    // 7-8. TAI and TT.
    d.tai_minus_utc = load_lanes<V>(tai_minus_utc);
    const V tai_offset_days = d.tai_minus_utc / SECONDS_PER_DAY;
    d.jd_tai = d.jd_utc + tai_offset_days;
    d.mjd_tai = d.mjd_utc + tai_offset_days;
    d.jd_tt = d.jd_tai + TT_MINUS_TAI_DAYS;
    d.mjd_tt = d.mjd_tai + TT_MINUS_TAI_DAYS;

    // 9-10.
    d.t_tt = (d.jd_tt - JD_J2000) / DAYS_PER_JULIAN_CENTURY;
    d.mean_obliquity = mean_obliquity_iau1980(d.t_tt);

    // 12-13.  The equation of the equinoxes takes sin(Om) from the series.
    const FundamentalArgumentsOf<V> a = fundamental_arguments(d.t_tt);
    SinCosOf<V> sc[5];
    MaskOf<V> beyond_arguments;
    sincos_of_arguments(a, sc, beyond_arguments);
    const NutationAnglesOf<V> n = nutation_from_sincos(sc, d.t_tt);
    d.dpsi = n.dpsi;
    d.deps = n.deps;
    MaskOf<V> beyond_equinox;
    const EquinoxFactorsOf<V> e = equinox_factors(a.om, d.mean_obliquity, beyond_equinox);
    d.gast = gast_iau1994(d.gmst, d.dpsi, e.cos_eps0, sc[4].sin, e.sin_2om);
    return mask_or(beyond_arguments, beyond_equinox);
}

// Lane i of the derived values into a record: those that derive<V, What>
// computes.
template <Derivation What, class V>
TELLURIX_ALWAYS_INLINE void store_lane(const Derived<V>& d, int i, DateTime& r) {
    r.jd_utc = lane(d.jd_utc, i);
    r.mjd_utc = lane(d.mjd_utc, i);
    r.jd_ut1 = lane(d.jd_ut1, i);
    r.mjd_ut1 = lane(d.mjd_ut1, i);
    r.gmst = lane(d.gmst, i);
    r.px = lane(d.px, i);
    r.py = lane(d.py, i);
    r.ut1_minus_utc = lane(d.ut1_minus_utc, i);
    if constexpr (What != Derivation::everything) return;
    r.jd_tai = lane(d.jd_tai, i);
    r.jd_tt = lane(d.jd_tt, i);
    r.mjd_tai = lane(d.mjd_tai, i);
    r.mjd_tt = lane(d.mjd_tt, i);
    r.t_tt = lane(d.t_tt, i);
    r.gast = lane(d.gast, i);
    r.dpsi = lane(d.dpsi, i);
    r.deps = lane(d.deps, i);
    r.mean_obliquity = lane(d.mean_obliquity, i);
    r.tai_minus_utc = lane(d.tai_minus_utc, i);
}

// Step 1: the time-of-day fields carried upward (throws, changing nothing,
// if a carry overflows); then, once every record of a block has passed
// that, the carried fields stored and step 2, the UTC Julian date.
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
TELLURIX_ALWAYS_INLINE UtcDay utc_day_of(const DateTime& r) {
    return utc_day_of_calendar(r.year, r.month, r.day, r.hour, r.minute, r.second, r.nanosecond);
}

// The fourteen steps for one record.
TELLURIX_ALWAYS_INLINE void run_pipeline(DateTime& r) {
    const double jd_utc = commit_time_of_day(r, carried_time_of_day(r));
    const UtcDay day = utc_day_of(r);
    Derived<double> d;
    derive<double, Derivation::everything>(jd_utc, UtcDayOf<double>{day.jd_0h, day.seconds}, d, BuiltInEop{});
    store_lane<Derivation::everything>(d, 0, r);
}

// The steps for 1 <= count <= lanes records, one per lane.  Every carry is
// checked before any record changes; lanes past count repeat the last
// record's date and are not stored.
template <class V, Derivation What, class Eop>
TELLURIX_ALWAYS_INLINE void run_pipeline_block(DateTime* r, std::size_t count, const Eop& eop) {
    constexpr int N = kLaneCount<V>;
    const int n = static_cast<int>(count);
    TimeOfDay t[N];
    for (int i = 0; i < n; ++i) t[i] = carried_time_of_day(r[i]);
    double jd_utc[N], jd_0h[N], seconds[N];
    for (int i = 0; i < n; ++i) {
        jd_utc[i] = commit_time_of_day(r[i], t[i]);
        const UtcDay day = utc_day_of(r[i]);
        jd_0h[i] = day.jd_0h;
        seconds[i] = day.seconds;
    }
    Derived<V> d;
    const UtcDayOf<V> days{load_lanes_padded<V>(jd_0h, count), load_lanes_padded<V>(seconds, count)};
    const MaskOf<V> beyond = derive<V, What>(load_lanes_padded<V>(jd_utc, count), days, d, eop);
    for (int i = 0; i < n; ++i) {
        if (lane_set(beyond, i)) {
            Derived<double> one;
            derive<double, What>(jd_utc[i], UtcDayOf<double>{jd_0h[i], seconds[i]}, one, eop);
            store_lane<What>(one, 0, r[i]);
        } else {
            store_lane<What>(d, i, r[i]);
        }
    }
}

template <class V, Derivation What, class Eop>
TELLURIX_ALWAYS_INLINE void run_pipeline_blocks(DateTime* records, std::size_t count, const Eop& eop) {
    for_each_block<V>(count, [&](std::size_t i, std::size_t n) TELLURIX_INLINE_LAMBDA {
        run_pipeline_block<V, What>(records + i, n, eop);
    });
}

// The batched entry points take what to derive at run time; each build
// holds both instantiations.
template <class V, class Eop>
TELLURIX_ALWAYS_INLINE void update_blocks_from(DateTime* records, std::size_t count, Derivation what,
                                               const Eop& eop) {
    if (what == Derivation::everything) {
        run_pipeline_blocks<V, Derivation::everything>(records, count, eop);
    } else {
        run_pipeline_blocks<V, Derivation::earth_rotation>(records, count, eop);
    }
}

// jd_to_datetime for up to one block of dates, one per lane, the lanes past
// count repeating the last date.  Every date is checked first, so a bad one
// throws before any record changes.  Each date is read once, and the copy
// checked is the one converted.
template <class V, Derivation What, class Eop>
TELLURIX_ALWAYS_INLINE void instants_of_julian_dates_block(const double* jd, std::size_t count,
                                                           DateTime* out, const Eop& eop) {
    constexpr int N = kLaneCount<V>;
    const int n = static_cast<int>(count);
    double dates[N];
    for (int i = 0; i < n; ++i) {
        dates[i] = jd[i];
        check_julian_date(dates[i]);
    }
    const DaySplit<V> t = split_julian_date(load_lanes_padded<V>(dates, count));
    for (int i = 0; i < n; ++i) {
        const CalendarFields f = fields_of(t, i);
        out[i] = DateTime(DateTime::FieldsOnly{}, f.year, f.month, f.day, f.hour, f.minute, f.second,
                          f.nanosecond);
    }
    run_pipeline_block<V, What>(out, count, eop);
}

template <class V, class Eop>
TELLURIX_ALWAYS_INLINE void instants_of_julian_dates_from(const double* jd, std::size_t count, DateTime* out,
                                                          Derivation what, const Eop& eop) {
    if (what == Derivation::everything) {
        for_each_block<V>(count, [&](std::size_t i, std::size_t n) TELLURIX_INLINE_LAMBDA {
            instants_of_julian_dates_block<V, Derivation::everything>(jd + i, n, out + i, eop);
        });
    } else {
        for_each_block<V>(count, [&](std::size_t i, std::size_t n) TELLURIX_INLINE_LAMBDA {
            instants_of_julian_dates_block<V, Derivation::earth_rotation>(jd + i, n, out + i, eop);
        });
    }
}

}  // namespace pipeline
}  // namespace tellurix
