// The Sun's table evaluated on lanes: the same code for one instant (double)
// or several at once (src/time/lanes.hpp), each lane with the bits of the
// one-instant evaluation.
#pragma once

#include <cstddef>

#include "../time/lanes.hpp"

namespace tellurix::sun {

namespace table {
#include "sun_table.inc"
}  // namespace table

namespace lanes {

inline constexpr double kSpeedOfLightKmS = 299792.458;  // IAU 1976, exact
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr int kPositionTerms = table::kSunPositionDegree + 1;
inline constexpr int kVelocityTerms = table::kSunVelocityDegree + 1;
static_assert(table::kSunVelocityFirstMjd <= table::kSunPositionFirstMjd &&
                  table::kSunVelocityFirstMjd + table::kSunVelocityIntervals * table::kSunVelocityDays >=
                      table::kSunPositionFirstMjd + table::kSunPositionIntervals * table::kSunPositionDays,
              "the velocity series cover the position's span");

// The interval of a series that holds each lane's mjd (clamped to the
// series: the end of the span belongs to the last interval), as an index
// per lane and as a value, and the argument in [-1, 1] there.
template <class V>
TELLURIX_ALWAYS_INLINE V interval_of(V mjd, double first, double days, int intervals, int* k) {
    const V at = (mjd - first) / days;
    V whole = at;
    for (int i = 0; i < kLaneCount<V>; ++i) {
        const double a = lane(at, i);
        // A NaN or an mjd before the span takes the first interval.
        int index = !(a >= 0.0) ? 0 : a >= static_cast<double>(intervals - 1) ? intervals - 1 : static_cast<int>(a);
        k[i] = index;
        set_lane(whole, i, static_cast<double>(index));
    }
    return 2.0 * (at - whole) - 1.0;
}

// The coefficient j of `axis` of each lane's interval.
template <class V>
TELLURIX_ALWAYS_INLINE V gathered(const double* coefficients, const int* k, int terms, int axis, int j) {
    V c{};
    for (int i = 0; i < kLaneCount<V>; ++i) {
        set_lane(c, i, coefficients[(static_cast<std::size_t>(k[i]) * 3 + static_cast<std::size_t>(axis)) *
                                        static_cast<std::size_t>(terms) +
                                    static_cast<std::size_t>(j)]);
    }
    return c;
}

// The Sun's geocentric position at TT (modified Julian dates), km, ICRF:
// astrometric, or apparent (the annual aberration added).
template <class V>
TELLURIX_ALWAYS_INLINE void sun_icrf(V mjd_tt, bool apparent, V out[3]) {
    int k[kLaneCount<V>];
    const V x = interval_of(mjd_tt, table::kSunPositionFirstMjd, table::kSunPositionDays,
                            table::kSunPositionIntervals, k);
    // T_j(x) and dT_j/dx by their recurrences.
    const V zero{};
    const V one = zero + 1.0;
    V t[kPositionTerms], d[kPositionTerms];
    t[0] = one;
    t[1] = x;
    d[0] = zero;
    d[1] = one;
    for (int j = 2; j < kPositionTerms; ++j) {
        t[j] = 2.0 * x * t[j - 1] - t[j - 2];
        d[j] = 2.0 * t[j - 1] + 2.0 * x * d[j - 1] - d[j - 2];
    }
    V p[3], rate[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Summed from the smallest terms up.
        V s = zero, r = zero;
        for (int j = kPositionTerms - 1; j >= 0; --j) {
            const V c = gathered<V>(table::kSunPositionCoefficients, k, kPositionTerms, axis, j);
            s = s + c * t[j];
            r = r + c * d[j];
        }
        p[axis] = s;
        // dx/dt: over the interval's days in seconds, 2.
        rate[axis] = r * (2.0 / (table::kSunPositionDays * kSecondsPerDay));
    }
    if (!apparent) {
        for (int axis = 0; axis < 3; ++axis) out[axis] = p[axis];
        return;
    }
    // The Earth's barycentric velocity: the Sun's less the rate of the
    // geocentric position (the light time's own rate, below 2e-6, neglected).
    int kv[kLaneCount<V>];
    const V xv = interval_of(mjd_tt, table::kSunVelocityFirstMjd, table::kSunVelocityDays,
                             table::kSunVelocityIntervals, kv);
    V tv[kVelocityTerms];
    tv[0] = one;
    tv[1] = xv;
    for (int j = 2; j < kVelocityTerms; ++j) tv[j] = 2.0 * xv * tv[j - 1] - tv[j - 2];
    V ve[3];
    for (int axis = 0; axis < 3; ++axis) {
        V s = zero;
        for (int j = kVelocityTerms - 1; j >= 0; --j) {
            s = s + gathered<V>(table::kSunVelocityCoefficients, kv, kVelocityTerms, axis, j) * tv[j];
        }
        ve[axis] = s - rate[axis];
    }
    // The aberration of light, relativistic (Kaplan et al. 1989, AJ 97,
    // 1197, eq. 8; NOVAS's aberration()): p' = (p / gamma + (1 + beta cos d
    // / (1 + 1 / gamma)) tau v) / (1 + beta cos d), tau = |p| / c.
    const V distance = sqrt_lanes((p[0] * p[0] + p[1] * p[1]) + p[2] * p[2]);
    const V speed = sqrt_lanes((ve[0] * ve[0] + ve[1] * ve[1]) + ve[2] * ve[2]);
    const V tau = distance / kSpeedOfLightKmS;
    const V beta = speed / kSpeedOfLightKmS;
    const V cosd = ((p[0] * ve[0] + p[1] * ve[1]) + p[2] * ve[2]) / (distance * speed);
    const V gamma_inverse = sqrt_lanes(1.0 - beta * beta);
    const V bc = beta * cosd;
    const V q = (1.0 + bc / (1.0 + gamma_inverse)) * tau;
    const V r = 1.0 + bc;
    for (int axis = 0; axis < 3; ++axis) out[axis] = (gamma_inverse * p[axis] + q * ve[axis]) / r;
}

// sun_icrf for count instants, into the runs x, y, z.
template <class V>
TELLURIX_ALWAYS_INLINE void sun_icrf_many(const double* mjd_tt, std::size_t count, bool apparent, double* x,
                                          double* y, double* z) {
    constexpr std::size_t w = static_cast<std::size_t>(kLaneCount<V>);
    for (std::size_t i = 0; i < count; i += w) {
        const std::size_t n = count - i < w ? count - i : w;
        V out[3];
        sun_icrf<V>(load_lanes_padded<V>(mjd_tt + i, n), apparent, out);
        store_lanes(out[0], x + i, n);
        store_lanes(out[1], y + i, n);
        store_lanes(out[2], z + i, n);
    }
}

}  // namespace lanes
}  // namespace tellurix::sun
