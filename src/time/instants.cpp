#include "instants.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "datetime.hpp"

namespace tellurix {
namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr std::int64_t kNsPerDay = 86400LL * 1000000000LL;
constexpr std::int64_t kNsPerHour = 3600LL * 1000000000LL;
constexpr std::int64_t kNsPerMinute = 60LL * 1000000000LL;
constexpr std::int64_t kNsPerSecond = 1000000000LL;

// The ends of jd_to_datetime's domain as whole Julian dates.
constexpr std::int64_t kFirstJd = static_cast<std::int64_t>(JD_TO_DATETIME_MIN);
constexpr std::int64_t kLastJd = static_cast<std::int64_t>(JD_TO_DATETIME_MAX);
static_assert(static_cast<double>(kFirstJd) == JD_TO_DATETIME_MIN &&
                  static_cast<double>(kLastJd) == JD_TO_DATETIME_MAX,
              "the domain ends are whole days");

// An instant as the Julian date jd_day + ns / 86400e9, 0 <= ns < 86400e9.
struct JulianInstant {
    std::int64_t jd_day;
    std::int64_t ns;
};

bool in_domain(const JulianInstant& t) {
    return t.jd_day >= kFirstJd && (t.jd_day < kLastJd || (t.jd_day == kLastJd && t.ns == 0));
}

// The calendar fields of an instant of the domain: the civil day begins at
// Julian date .5, and calendar_date_from_day_number gives the date that the
// Julian-date formula of `update` maps back to that day.
CalendarFields fields_of(const JulianInstant& t) {
    std::int64_t day_number = t.jd_day;
    std::int64_t of_day = t.ns + kNsPerDay / 2;
    if (of_day >= kNsPerDay) {
        day_number += 1;
        of_day -= kNsPerDay;
    }
    const CalendarDate date = calendar_date_from_day_number(day_number);
    CalendarFields f;
    f.year = static_cast<std::int32_t>(date.year);  // |year| < 2.2e9 within the domain
    f.month = date.month;
    f.day = date.day;
    f.hour = static_cast<std::int32_t>(of_day / kNsPerHour);
    of_day %= kNsPerHour;
    f.minute = static_cast<std::int32_t>(of_day / kNsPerMinute);
    of_day %= kNsPerMinute;
    f.second = static_cast<std::int32_t>(of_day / kNsPerSecond);
    f.nanosecond = static_cast<std::int32_t>(of_day % kNsPerSecond);
    return f;
}

// Floored division and remainder (the remainder has the divisor's sign).
i128 floor_div(i128 a, i128 b) {
    const i128 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
i128 floor_mod(i128 a, i128 b) { return a - floor_div(a, b) * b; }

// ---- Two-part Julian dates ---------------------------------------------

// x = m * 2^e exactly, m a whole number below 2^53 (x >= 0, finite).
struct Binary {
    std::uint64_t m;
    int e;
};
Binary binary_of(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return {significand, -1074};              // subnormal
    return {significand | (std::uint64_t{1} << 52), biased - 1075};
}

// q rounded up where the remainder is above half the divisor
// (comparison_with_half > 0), or exactly half and q odd: round half to even.
std::uint64_t round_half_even(std::uint64_t q, int comparison_with_half) {
    return (comparison_with_half > 0 || (comparison_with_half == 0 && (q & 1) != 0)) ? q + 1 : q;
}

// round(x * 86400e9 / 2^126) for 0 <= x < 2^127, half to even, exact in
// 128-bit integers: x = hi * 2^64 + lo, and with N = 86400e9 < 2^47,
// hi * N * 2^64 = (hi * N >> 62) * 2^126 + (hi * N mod 2^62) * 2^64.
std::uint64_t round_fixed_point_ns(u128 x) {
    const u128 hi_n = static_cast<u128>(static_cast<std::uint64_t>(x >> 64)) * kNsPerDay;
    const u128 lo_n = static_cast<u128>(static_cast<std::uint64_t>(x)) * kNsPerDay;
    const u128 inner = ((hi_n & ((static_cast<u128>(1) << 62) - 1)) << 64) + lo_n;  // < 2^126 + 2^111
    const std::uint64_t q = static_cast<std::uint64_t>((hi_n >> 62) + (inner >> 126));
    const u128 rem = inner & ((static_cast<u128>(1) << 126) - 1);
    const u128 half = static_cast<u128>(1) << 125;
    return round_half_even(q, rem > half ? 1 : rem < half ? -1 : 0);
}

// A magnitude below 2^1077 in units of 2^-1076, in 64-bit limbs (the
// smallest subnormal is 2^-1074), with room for a product by 86400e9.
struct Wide {
    static constexpr int kFractionBits = 1076;
    static constexpr int kLimbs = 18;
    std::uint64_t limb[kLimbs] = {};

    explicit Wide(Binary x) {  // x.m * 2^x.e
        if (x.m == 0) return;
        const int shift = x.e + kFractionBits;  // >= 2
        u128 carry = static_cast<u128>(x.m) << (shift % 64);
        for (int i = shift / 64; i < kLimbs && carry != 0; ++i, carry >>= 64) limb[i] = static_cast<std::uint64_t>(carry);
    }
    bool less_than(const Wide& o) const {
        for (int i = kLimbs - 1; i >= 0; --i) {
            if (limb[i] != o.limb[i]) return limb[i] < o.limb[i];
        }
        return false;
    }
    void add(const Wide& o) {
        u128 carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            carry += static_cast<u128>(limb[i]) + o.limb[i];
            limb[i] = static_cast<std::uint64_t>(carry);
            carry >>= 64;
        }
    }
    void subtract(const Wide& o) {  // o <= *this
        std::uint64_t borrow = 0;
        for (int i = 0; i < kLimbs; ++i) {
            const std::uint64_t d = limb[i] - o.limb[i] - borrow;
            borrow = (limb[i] < o.limb[i] || (limb[i] == o.limb[i] && borrow != 0)) ? 1 : 0;
            limb[i] = d;
        }
    }
    // round(*this * 86400e9 * 2^-1076), half to even.
    std::uint64_t rounded_ns() {
        u128 carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            carry += static_cast<u128>(limb[i]) * kNsPerDay;
            limb[i] = static_cast<std::uint64_t>(carry);
            carry >>= 64;
        }
        // The quotient: bits 1076 and up (limb 16 from bit 52, then limb 17);
        // the remainder against half: bit 1075 (limb 16, bit 51) and below.
        const std::uint64_t q = (limb[16] >> 52) | (limb[17] << 12);
        const bool half_bit = ((limb[16] >> 51) & 1) != 0;
        bool below = (limb[16] & ((std::uint64_t{1} << 51) - 1)) != 0;
        for (int i = 0; i < 16 && !below; ++i) below = limb[i] != 0;
        return round_half_even(q, !half_bit ? -1 : below ? 1 : 0);
    }
};

// round((f1 + f2) * 86400e9) for |f1|, |f2| < 1, half to even, exactly.
// Fractions that are multiples of 2^-126 (the common case) take 128-bit
// fixed point; finer ones the wide form.
std::int64_t nanoseconds_of_fractions(double f1, double f2) {
    const Binary a = f1 != 0.0 ? binary_of(std::fabs(f1)) : Binary{0, 0};
    const Binary b = f2 != 0.0 ? binary_of(std::fabs(f2)) : Binary{0, 0};
    const bool a_negative = f1 < 0.0, b_negative = f2 < 0.0;
    bool negative;
    std::uint64_t magnitude;
    if ((a.m == 0 || a.e >= -126) && (b.m == 0 || b.e >= -126)) {
        // Each below 2^126 in units of 2^-126 (m < 2^53, e <= -53).
        const i128 fa = a.m == 0 ? 0 : static_cast<i128>(static_cast<u128>(a.m) << (a.e + 126));
        const i128 fb = b.m == 0 ? 0 : static_cast<i128>(static_cast<u128>(b.m) << (b.e + 126));
        const i128 sum = (a_negative ? -fa : fa) + (b_negative ? -fb : fb);
        negative = sum < 0;
        magnitude = round_fixed_point_ns(static_cast<u128>(negative ? -sum : sum));
    } else {
        Wide wa(a), wb(b);
        if (a_negative == b_negative) {
            wa.add(wb);
            negative = a_negative;
        } else if (wb.less_than(wa)) {
            wa.subtract(wb);
            negative = a_negative;
        } else {
            wb.subtract(wa);
            wa = wb;
            negative = b_negative;
        }
        magnitude = wa.rounded_ns();
    }
    // Round half to even is symmetric, so the magnitude's rounding is the sum's.
    return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

// ---- POSIX counts --------------------------------------------------------

// Days from 1970-01-01 to the first day of a month of the proleptic
// Gregorian calendar (H. Hinnant, "chrono-Compatible Low-Level Date
// Algorithms", days_from_civil), for |year| below 2^40.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;  // day 1 of the month
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// Units per day (as a multiple of the unit's own size) and nanoseconds per
// unit, for the units of a day or less; picoseconds and finer count units
// per nanosecond instead.
struct UnitScale {
    i128 per_day;
    std::int64_t ns_per_unit;   // 0 for units finer than a nanosecond
    std::int64_t units_per_ns;  // for those
};
UnitScale scale_of(TimeUnit unit) {
    const i128 ns_per_day = kNsPerDay;
    switch (unit) {
        case TimeUnit::hour: return {24, kNsPerHour, 0};
        case TimeUnit::minute: return {1440, kNsPerMinute, 0};
        case TimeUnit::second: return {86400, kNsPerSecond, 0};
        case TimeUnit::millisecond: return {86400000, 1000000, 0};
        case TimeUnit::microsecond: return {86400000000LL, 1000, 0};
        case TimeUnit::nanosecond: return {ns_per_day, 1, 0};
        case TimeUnit::picosecond: return {ns_per_day * 1000, 0, 1000};
        case TimeUnit::femtosecond: return {ns_per_day * 1000000, 0, 1000000};
        default: return {ns_per_day * 1000000000, 0, 1000000000};  // attoseconds
    }
}

// The instant `days` days and `ns` nanoseconds (0 <= ns <= 86400e9) after
// 1970-01-01T00:00 UTC, which is Julian date 2440587.5; false beyond the
// domain (days is then checked before any arithmetic can overflow).
bool julian_instant_of_posix(i128 days, std::int64_t ns, JulianInstant& t) {
    constexpr i128 kUnixJd = 2440587;  // and a half day, added to ns
    if (days < static_cast<i128>(kFirstJd) - kUnixJd - 2 || days > static_cast<i128>(kLastJd) - kUnixJd + 2) {
        return false;
    }
    t.jd_day = static_cast<std::int64_t>(days + kUnixJd);
    t.ns = ns + kNsPerDay / 2;
    while (t.ns >= kNsPerDay) {
        t.jd_day += 1;
        t.ns -= kNsPerDay;
    }
    return in_domain(t);
}

}  // namespace

bool calendar_fields_of_two_part_julian_date(double jd1, double jd2, CalendarFields& out) {
    // A part beyond 2^52 days is a whole number far outside the domain.  The
    // sum can fall inside it only by cancellation, the other part then also
    // beyond 2^51 and so a multiple of 1/2, and the floating-point sum of
    // two such doubles is exact: it stands for the pair.  Where the exact
    // sum is outside the domain, so is the rounded one (both beyond 2^51),
    // and the call below refuses it; NaN and infinities fail the limit.
    // Within the limit the whole parts fit int64.
    constexpr double kPartLimit = 4503599627370496.0;
    if (!(std::fabs(jd1) <= kPartLimit && std::fabs(jd2) <= kPartLimit)) {
        const double sum = jd1 + jd2;
        return std::fabs(sum) <= kPartLimit && calendar_fields_of_two_part_julian_date(sum, 0.0, out);
    }
    // Whole days and fractions, both toward zero: each fraction is exact
    // (it keeps the part's own low bits) and lies in (-1, 1).
    const double whole1 = std::trunc(jd1), whole2 = std::trunc(jd2);
    const std::int64_t ns = nanoseconds_of_fractions(jd1 - whole1, jd2 - whole2);  // |ns| <= 2 * 86400e9
    JulianInstant t;
    t.jd_day = static_cast<std::int64_t>(whole1) + static_cast<std::int64_t>(whole2) +
               static_cast<std::int64_t>(floor_div(ns, kNsPerDay));
    t.ns = static_cast<std::int64_t>(floor_mod(ns, kNsPerDay));
    if (!in_domain(t)) return false;
    out = fields_of(t);
    return true;
}

bool calendar_fields_of_posix_count(std::int64_t value, std::int64_t multiple, TimeUnit unit,
                                    CalendarFields& out) {
    // NumPy's unit multiples are C ints; within them |count| < 2^94.
    if (multiple < 1 || multiple > 2147483647) return false;
    const i128 count = static_cast<i128>(value) * multiple;
    JulianInstant t;
    bool ok;
    switch (unit) {
        case TimeUnit::year:
        case TimeUnit::month: {
            // Months since 1970-01; beyond some 2.2e9 years the domain ends first.
            const i128 months = unit == TimeUnit::year ? count * 12 : count;
            constexpr i128 kMonthLimit = static_cast<i128>(12) * 3000000000LL;
            if (months < -kMonthLimit || months > kMonthLimit) return false;
            const std::int64_t year = 1970 + static_cast<std::int64_t>(floor_div(months, 12));
            const std::int64_t month = 1 + static_cast<std::int64_t>(floor_mod(months, 12));
            ok = julian_instant_of_posix(days_from_civil(year, month), 0, t);
            break;
        }
        case TimeUnit::week:
        case TimeUnit::day: {
            constexpr i128 kDayLimit = static_cast<i128>(2) * 1000000000000LL;
            if (count < -kDayLimit || count > kDayLimit) return false;
            ok = julian_instant_of_posix(unit == TimeUnit::week ? count * 7 : count, 0, t);
            break;
        }
        default: {
            const UnitScale s = scale_of(unit);
            const i128 days = floor_div(count, s.per_day);
            const i128 of_day = floor_mod(count, s.per_day);
            std::int64_t ns;
            if (s.ns_per_unit != 0) {
                ns = static_cast<std::int64_t>(of_day) * s.ns_per_unit;
            } else {
                const std::uint64_t q = static_cast<std::uint64_t>(of_day / s.units_per_ns);
                const i128 rem2 = 2 * (of_day % s.units_per_ns);
                ns = static_cast<std::int64_t>(
                    round_half_even(q, rem2 > s.units_per_ns ? 1 : rem2 < s.units_per_ns ? -1 : 0));
            }
            ok = julian_instant_of_posix(days, ns, t);
            break;
        }
    }
    if (!ok) return false;
    out = fields_of(t);
    return true;
}

}  // namespace tellurix
