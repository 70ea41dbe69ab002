// Every build of the update pipeline against the others, bit for bit: the
// one-record update for the baseline instruction set and for AVX2, and the
// many-record update two lanes at a time (baseline) and four at a time
// (AVX2), on spans of every length modulo 4 and at every offset; likewise
// jd_to_datetime of many dates at once against jd_to_datetime of each.  The
// instants cross every leap second and both ends of the Earth-orientation
// table, lie before and after both tables, and reach the far dates where
// the fundamental arguments take the C library's sine and GMST takes fmod;
// some have time-of-day fields that must be carried.  The AVX2 builds are
// left out (and said so) on a processor without AVX2.  Also checks the
// batched nutation series against the one-date series, and that a carry
// overflow leaves the block it happens in unchanged.  Prints every failure
// and exits non-zero if any.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "frames/nutation.hpp"
#include "time/calendar.hpp"
#include "time/datetime.hpp"
#include "time/update_paths.hpp"

namespace {

#include "eop_table.inc"
#include "leap_second_table.inc"

int failures = 0;

using tellurix::Derivation;

struct Field {
    const char* name;
    double DateTime::*member;
    bool earth_rotation;  // derived by Derivation::earth_rotation too
};

constexpr Field kDerived[] = {
    {"jd_utc", &DateTime::jd_utc, true}, {"jd_ut1", &DateTime::jd_ut1, true},
    {"jd_tai", &DateTime::jd_tai, false}, {"jd_tt", &DateTime::jd_tt, false},
    {"mjd_utc", &DateTime::mjd_utc, true}, {"mjd_ut1", &DateTime::mjd_ut1, true},
    {"mjd_tai", &DateTime::mjd_tai, false}, {"mjd_tt", &DateTime::mjd_tt, false},
    {"t_tt", &DateTime::t_tt, false}, {"gmst", &DateTime::gmst, true}, {"gast", &DateTime::gast, false},
    {"dpsi", &DateTime::dpsi, false}, {"deps", &DateTime::deps, false},
    {"mean_obliquity", &DateTime::mean_obliquity, false}, {"px", &DateTime::px, true},
    {"py", &DateTime::py, true}, {"tai_minus_utc", &DateTime::tai_minus_utc, false},
    {"ut1_minus_utc", &DateTime::ut1_minus_utc, true},
};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void fail(const char* path, std::size_t index, const char* what, double got, double want) {
    if (++failures <= 20) {
        std::printf("FAIL %s, instant %zu: %s is %.17g, the baseline one-record update gives %.17g\n", path,
                    index, what, got, want);
    }
}

// Every field of got[i] against want[i]; with Derivation::earth_rotation,
// the fields it does not derive must have kept the zero they started with.
void compare(const char* path, const std::vector<DateTime>& got, const std::vector<DateTime>& want,
             Derivation what = Derivation::everything) {
    for (std::size_t i = 0; i < want.size(); ++i) {
        const DateTime& g = got[i];
        const DateTime& w = want[i];
        const std::int32_t gf[7] = {g.year, g.month, g.day, g.hour, g.minute, g.second, g.nanosecond};
        const std::int32_t wf[7] = {w.year, w.month, w.day, w.hour, w.minute, w.second, w.nanosecond};
        if (std::memcmp(gf, wf, sizeof gf) != 0) fail(path, i, "a calendar field", g.day, w.day);
        for (const Field& f : kDerived) {
            const bool derived = what == Derivation::everything || f.earth_rotation;
            const double expected = derived ? w.*f.member : 0.0;
            if (!same_bits(g.*f.member, expected)) fail(path, i, f.name, g.*f.member, expected);
        }
    }
}

DateTime fields_of(double jd) {
    const tellurix::CalendarFields f = tellurix::calendar_fields_of_julian_date(jd);
    return DateTime(DateTime::FieldsOnly{}, f.year, f.month, f.day, f.hour, f.minute, f.second, f.nanosecond);
}

// The instants of the sweep, with their calendar fields set and nothing
// derived yet.
std::vector<DateTime> sweep() {
    std::vector<DateTime> out;
    auto around = [&out](double jd, double days, int n) {
        for (int i = 0; i < n; ++i) out.push_back(fields_of(jd - days + 2.0 * days * i / (n - 1)));
    };
    for (int i = 0; i < kLeapSecondRowCount; ++i) around(kLeapStepJd[i], 1.0, 37);
    const double first_jd = 2400000.5 + kEopFirstMjd;
    const double last_jd = first_jd + (kEopRowCount - 1);
    around(first_jd, 2.0, 41);
    around(last_jd, 2.0, 41);
    around(2451545.0, 40000.0, 2001);   // 1890 to 2110: both tables and beyond
    around(2451545.0, 3.0e6, 1001);     // +-8200 years: the library's sine past about 62 centuries
    around(2451545.0, 1.1e11, 501);     // +-300 million years: GMST by fmod
    // Time-of-day fields to carry, and negative ones left as they are.
    const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    for (int i = 0; i < 23; ++i) {
        out.push_back(DateTime(DateTime::FieldsOnly{}, 2016, 12, 31, 23, 59, 59 + i % 3, 999999999 + i));
        out.push_back(DateTime(DateTime::FieldsOnly{}, 2000 + i, 1 + i % 12, -i, 25 * i, -61 * i, 3600 * i,
                               kMax - i));
    }
    return out;
}

using One = void (*)(DateTime&);
using Many = void (*)(DateTime*, std::size_t, Derivation);
using FromDates = void (*)(const double*, std::size_t, DateTime*, Derivation);

std::vector<DateTime> each_alone(std::vector<DateTime> records, One update) {
    for (DateTime& d : records) update(d);
    return records;
}

// Many-record updates of the whole sweep, and of short spans (lengths 1 to
// 9: every remainder modulo 2 and 4) at every offset, each span copied into
// a vector of exactly its length so that any access past the end is out of
// bounds for the sanitizers; everything derived, and the Earth rotation
// only.
void check_many(const char* path, Many update, const std::vector<DateTime>& records,
                const std::vector<DateTime>& want) {
    for (Derivation what : {Derivation::everything, Derivation::earth_rotation}) {
        std::vector<DateTime> all = records;
        update(all.data(), all.size(), what);
        compare(path, all, want, what);
        for (std::size_t length = 1; length <= 9; ++length) {
            for (std::size_t start = 0; start + length <= records.size(); start += 7) {
                std::vector<DateTime> span(records.begin() + start, records.begin() + start + length);
                update(span.data(), span.size(), what);
                compare(path, span, std::vector<DateTime>(want.begin() + start, want.begin() + start + length),
                        what);
            }
        }
    }
}

// jd_to_datetime_many on the Julian dates of the sweep, whole and in spans
// of every length, against jd_to_datetime of each; then a block with a NaN
// date, which must throw before its records change.
void check_from_dates(const char* path, FromDates make, const std::vector<DateTime>& records) {
    std::vector<double> jd;
    std::vector<DateTime> want;
    for (const DateTime& d : records) {
        if (d.hour < 0 || d.hour > 23) continue;  // the normalised instants only
        jd.push_back(d.jd_utc);
        want.push_back(jd_to_datetime(d.jd_utc));
    }
    const DateTime blank(DateTime::FieldsOnly{}, 0, 0, 0, 0, 0, 0, 0);
    for (Derivation what : {Derivation::everything, Derivation::earth_rotation}) {
        std::vector<DateTime> all(jd.size(), blank);
        make(jd.data(), jd.size(), all.data(), what);
        compare(path, all, want, what);
        for (std::size_t length = 1; length <= 9; ++length) {
            for (std::size_t start = 0; start + length <= jd.size(); start += 11) {
                const std::vector<double> span(jd.begin() + start, jd.begin() + start + length);
                std::vector<DateTime> out(length, blank);
                make(span.data(), span.size(), out.data(), what);
                compare(path, out, std::vector<DateTime>(want.begin() + start, want.begin() + start + length),
                        what);
            }
        }
    }
    std::vector<double> bad(9, 2451545.0);
    bad[7] = std::numeric_limits<double>::quiet_NaN();
    std::vector<DateTime> out(bad.size(), blank);
    bool thrown = false;
    try {
        make(bad.data(), bad.size(), out.data(), Derivation::everything);
    } catch (const std::domain_error&) {
        thrown = true;
    }
    if (!thrown || out[0].jd_utc != 2451545.0 || out[6].jd_utc != 0.0 || out[7].year != 0) {
        ++failures;
        std::printf("FAIL %s: a NaN date does not throw before its block changes\n", path);
    }
}

// A carry that overflows in the middle of a block: update_many throws, the
// block's records are unchanged, the blocks before it are updated.
void check_overflow(const char* path, Many update) {
    std::vector<DateTime> records(9, DateTime(DateTime::FieldsOnly{}, 2020, 1, 1, 0, 0, 0, 0));
    records[6].day = std::numeric_limits<std::int32_t>::max();
    records[6].hour = 24;
    bool thrown = false;
    try {
        update(records.data(), records.size(), Derivation::everything);
    } catch (const std::overflow_error&) {
        thrown = true;
    }
    if (!thrown) {
        ++failures;
        std::printf("FAIL %s: no std::overflow_error for a day carried past the int32 range\n", path);
    }
    // Blocks of two or four: 6 and 7 share one either way.
    if (records[0].jd_utc != 2458849.5 || records[6].day != std::numeric_limits<std::int32_t>::max() ||
        records[6].hour != 24 || records[7].jd_utc != 0.0 || records[8].jd_utc != 0.0) {
        ++failures;
        std::printf("FAIL %s: the records around the overflow are not as expected\n", path);
    }
}

}  // namespace

int main() {
    const std::vector<DateTime> records = sweep();
    const std::vector<DateTime> want = each_alone(records, tellurix::update_baseline);

    check_many("update_many_baseline", tellurix::update_many_baseline, records, want);
    check_many("update_many", tellurix::update_many, records, want);
    compare("DateTime::update", each_alone(records, [](DateTime& d) { d.update(); }), want);
    check_overflow("update_many_baseline", tellurix::update_many_baseline);
    check_from_dates("jd_to_datetime_many_baseline", tellurix::jd_to_datetime_many_baseline, want);
    check_from_dates("jd_to_datetime_many", tellurix::jd_to_datetime_many, want);
#if TELLURIX_X86_DISPATCH
    if (tellurix::cpu_has_avx2()) {
        compare("update_avx2", each_alone(records, tellurix::update_avx2), want);
        check_many("update_many_avx2", tellurix::update_many_avx2, records, want);
        check_overflow("update_many_avx2", tellurix::update_many_avx2);
        check_from_dates("jd_to_datetime_many_avx2", tellurix::jd_to_datetime_many_avx2, want);
    } else {
        std::printf("note: this processor has no AVX2; only the baseline builds were compared\n");
    }
#endif

    // The batched series, on the dates of the sweep.
    std::vector<double> t_tt;
    for (const DateTime& d : want) t_tt.push_back(d.t_tt);
    std::vector<tellurix::NutationAngles> many(t_tt.size());
    tellurix::nutation_iau1980_many(t_tt.data(), t_tt.size(), many.data());
    for (std::size_t i = 0; i < t_tt.size(); ++i) {
        const tellurix::NutationAngles one = tellurix::nutation_iau1980(t_tt[i]);
        if (!same_bits(many[i].dpsi, one.dpsi)) fail("nutation_iau1980_many", i, "dpsi", many[i].dpsi, one.dpsi);
        if (!same_bits(many[i].deps, one.deps)) fail("nutation_iau1980_many", i, "deps", many[i].deps, one.deps);
        if (!same_bits(one.dpsi, want[i].dpsi)) fail("nutation_iau1980", i, "dpsi", one.dpsi, want[i].dpsi);
    }

    if (failures != 0) {
        std::printf("%d failures\n", failures);
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
