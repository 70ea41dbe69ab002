// The geodesy of many points on SIMD lanes (src/time/lanes.hpp): geodetic
// coordinates, Earth-fixed positions and look angles, several points at
// once, each lane doing exactly the operations of the one-point code
// (geodetic_of, position_of, look_angles_of, look_rates_of), so that a point
// gets the same bits alone, in an array, on either vector width and under
// either compiler.  A lane off the usual path (near the centre, inside the
// evolute, the far branch, a sum of squares near the ends of the double
// range, rates that need scaling) is done again by the one-point code.
// Instantiated once per instruction set, in geodesy_baseline.cpp and
// geodesy_avx2.cpp.
#pragma once

#include <cstddef>

#include "../frames/sincos_pair.hpp"
#include "../time/constants.hpp"
#include "../time/lanes.hpp"
#include "elementary.hpp"
#include "geodetic.hpp"
#include "norms.hpp"
#include "station.hpp"

namespace tellurix::geodesy::lanes {

// What the closed form of geodetic_of needs to know of its ranges.
inline constexpr double kFarInRadii = 1e20;
inline constexpr double kUnscaledFrom = 0x1p-64;
inline constexpr double kSmallestNormal = 0x1p-1022;

template <class V>
TELLURIX_ALWAYS_INLINE MaskOf<V> in_squares_range(V s) {
    return mask_and(s > kSquaresLow, s < kSquaresHigh);
}

// geodetic_of's general branch (outside the evolute, off the axis, u >= 0,
// nothing huge or tiny) on K vectors of lanes, step by step across them:
// the closed form is a chain of divisions and square roots, each waiting on
// the one before, so the K chains go side by side to keep the divider busy.
// ok marks the lanes it serves.
template <class V, int K>
TELLURIX_ALWAYS_INLINE void geodetic_general(const Ellipsoid& e, const V* x, const V* y, const V* z, V* lat, V* lon,
                                             V* height, MaskOf<V>* ok) {
#define TELLURIX_EACH for (int j = 0; j < K; ++j)
    V xs[K], zs[K], q[K], r[K], r2[K], t3[K], u[K], v[K], uv[K], k[K], sin_part[K], cos_part[K], h2[K];
    TELLURIX_EACH {
        const V s2 = x[j] * x[j] + y[j] * y[j];
        const V rho = sqrt_lanes(s2);
        const V zabs = abs_lanes(z[j]);
        ok[j] = mask_and(in_squares_range(s2), mask_and(rho <= kFarInRadii * e.a, zabs <= kFarInRadii * e.a));
        xs[j] = rho / e.a;
        zs[j] = zabs / e.a;
    }
    TELLURIX_EACH {
        ok[j] = mask_and(ok[j], arctangent2_fast_serves(y[j], x[j]));
        lon[j] = arctangent2_fast(y[j], x[j]);
        lon[j] = select(lon[j] == -PI, splat<V>(PI), lon[j]);
    }
    TELLURIX_EACH {
        const V p = xs[j] * xs[j];
        q[j] = e.e2m * zs[j] * zs[j];
        r[j] = (p + q[j] - e.e4) / 6.0;
        const V S = e.e4 * p * q[j] / 4.0;
        r2[j] = r[j] * r[j];
        const V r3 = r[j] * r2[j];
        const V disc = S * (2.0 * r3 + S);
        ok[j] = mask_and(ok[j], mask_not(mask_and(e.e4 * q[j] < kSmallestNormal, r[j] <= 0.0)));
        ok[j] = mask_and(ok[j], disc >= 0.0);
        if (!(e.e2 >= kUnscaledFrom)) ok[j] = mask_and(ok[j], mask_or(xs[j] >= kUnscaledFrom, zs[j] >= kUnscaledFrom));
        t3[j] = S + r3;
        const V root = sqrt_lanes(select(disc > 0.0, disc, splat<V>(0.0)));
        t3[j] += select(t3[j] < 0.0, -root, root);
        ok[j] = mask_and(ok[j], cube_root_fast_serves(t3[j]));
    }
    TELLURIX_EACH {
        const V t = cube_root_fast(t3[j]);
        u[j] = r[j] + (t + r2[j] / t);
        ok[j] = mask_and(ok[j], u[j] >= 0.0);
    }
    TELLURIX_EACH {
        v[j] = sqrt_lanes(u[j] * u[j] + e.e4 * q[j]);
        uv[j] = u[j] + v[j];
    }
    TELLURIX_EACH {
        const V w0 = e.e2 * (uv[j] - q[j]) / (2.0 * v[j]);
        const V w = select(w0 > 0.0, w0, splat<V>(0.0));
        k[j] = uv[j] / (sqrt_lanes(uv[j] + w * w) + w);
    }
    TELLURIX_EACH {
        const V k2 = k[j] + e.e2;
        const V d = k[j] * xs[j] / k2;
        sin_part[j] = zs[j] / k[j];
        cos_part[j] = xs[j] / k2;
        h2[j] = d * d + zs[j] * zs[j];
    }
    TELLURIX_EACH {
        ok[j] = mask_and(ok[j], mask_and(in_squares_range(h2[j]), arctangent2_fast_serves(sin_part[j], cos_part[j])));
        height[j] = e.a * ((1.0 - e.e2m / k[j]) * sqrt_lanes(h2[j]));
        lat[j] = copysign_lanes(arctangent2_fast(sin_part[j], cos_part[j]), z[j]);
    }
#undef TELLURIX_EACH
}

// geodetic_of for count points, x, y, z and the results each consecutive:
// four vectors of lanes side by side (geodetic_general; on AVX2 about 1.8
// times as fast as one), the last few on one.
template <class V>
TELLURIX_ALWAYS_INLINE void geodetic_many(const Ellipsoid& e, const double* x, const double* y, const double* z,
                                          std::size_t count, double* lat, double* lon, double* height) {
    constexpr std::size_t kLanes = kLaneCount<V>;
    const auto redo_outside = [&](std::size_t i, std::size_t n, MaskOf<V> ok) TELLURIX_INLINE_LAMBDA {
        for (std::size_t j = 0; j < n; ++j) {
            if (lane_set(ok, static_cast<int>(j))) continue;
            const Geodetic g = geodetic_of(e, x[i + j], y[i + j], z[i + j]);
            lat[i + j] = g.lat;
            lon[i + j] = g.lon;
            height[i + j] = g.height;
        }
    };
    constexpr int kSide = 4;  // vectors side by side
    std::size_t i = 0;
    for (; i + kSide * kLanes <= count; i += kSide * kLanes) {
        V X[kSide], Y[kSide], Z[kSide];
        for (std::size_t m = 0; m < kSide; ++m) {
            X[m] = load_lanes<V>(x + i + m * kLanes);
            Y[m] = load_lanes<V>(y + i + m * kLanes);
            Z[m] = load_lanes<V>(z + i + m * kLanes);
        }
        V la[kSide], lo[kSide], h[kSide];
        MaskOf<V> ok[kSide];
        geodetic_general<V, kSide>(e, X, Y, Z, la, lo, h, ok);
        for (std::size_t m = 0; m < kSide; ++m) {
            store_lanes(la[m], lat + i + m * kLanes, kLanes);
            store_lanes(lo[m], lon + i + m * kLanes, kLanes);
            store_lanes(h[m], height + i + m * kLanes, kLanes);
            redo_outside(i + m * kLanes, kLanes, ok[m]);
        }
    }
    for_each_block<V>(count - i, [&](std::size_t b, std::size_t n) TELLURIX_INLINE_LAMBDA {
        const std::size_t at = i + b;
        const V X = load_lanes_padded<V>(x + at, n), Y = load_lanes_padded<V>(y + at, n),
                Z = load_lanes_padded<V>(z + at, n);
        V la, lo, h;
        MaskOf<V> ok;
        geodetic_general<V, 1>(e, &X, &Y, &Z, &la, &lo, &h, &ok);
        store_lanes(la, lat + at, n);
        store_lanes(lo, lon + at, n);
        store_lanes(h, height + at, n);
        redo_outside(at, n, ok);
    });
}

// position_of on lanes: every lane takes the same path.
template <class V>
TELLURIX_ALWAYS_INLINE void position_lanes(const Ellipsoid& e, V lat, V lon, V height, V& x, V& y, V& z) {
    const SinCosOf<V> a = sincos_lanes(lat), b = sincos_lanes(lon);
    const V n = e.a / sqrt_lanes(1.0 - e.e2 * a.sin * a.sin);  // prime-vertical radius
    const V across = (n + height) * a.cos;
    x = across * b.cos;
    y = across * b.sin;
    z = (n * e.e2m + height) * a.sin;
}

// position_of for count points; the positions as three consecutive runs.
template <class V>
TELLURIX_ALWAYS_INLINE void positions_many(const Ellipsoid& e, const double* lat, const double* lon,
                                           const double* height, std::size_t count, double* x, double* y,
                                           double* z) {
    for_each_block<V>(count, [&](std::size_t i, std::size_t n) TELLURIX_INLINE_LAMBDA {
        V X, Y, Z;
        position_lanes(e, load_lanes_padded<V>(lat + i, n), load_lanes_padded<V>(lon + i, n),
                       load_lanes_padded<V>(height + i, n), X, Y, Z);
        store_lanes(X, x + i, n);
        store_lanes(Y, y + i, n);
        store_lanes(Z, z + i, n);
    });
}

// local_of (from != nullptr: the vectors taken from the stations'
// positions) or local_direction_of for count vectors in[0..2][i], seen
// from stations[i], into out[0..2][i]: each lane the operations of the
// one-vector functions.  A result beyond the double range is left as it
// comes (the caller scales such a vector: scaled_local_of).
template <class V>
TELLURIX_ALWAYS_INLINE void locals_many(const Station* const* stations, const double* const* in, bool from,
                                        std::size_t count, double* const* out) {
    constexpr int kLanes = kLaneCount<V>;
    for_each_block<V>(count, [&](std::size_t i, std::size_t n) TELLURIX_INLINE_LAMBDA {
        double field[12][kLanes];
        for (int j = 0; j < kLanes; ++j) {
            const Station& s = *stations[i + (static_cast<std::size_t>(j) < n ? j : n - 1)];
            for (int c = 0; c < 3; ++c) {
                field[c][j] = s.position[c];
                field[3 + c][j] = s.east[c];
                field[6 + c][j] = s.north[c];
                field[9 + c][j] = s.up[c];
            }
        }
        V d[3];
        for (int c = 0; c < 3; ++c) {
            d[c] = load_lanes_padded<V>(in[c] + i, n);
            if (from) d[c] = d[c] - load_lanes<V>(field[c]);
        }
        for (int row = 0; row < 3; ++row) {
            const V a0 = load_lanes<V>(field[3 + 3 * row]), a1 = load_lanes<V>(field[4 + 3 * row]),
                    a2 = load_lanes<V>(field[5 + 3 * row]);
            store_lanes((a0 * d[0] + a1 * d[1]) + a2 * d[2], out[row] + i, n);
        }
    });
}

// look_angles_of (and look_rates_of where rates) for count local vectors
// given as consecutive east, north, up runs (and their rates), the results
// into out[0..2] (azimuth, elevation, range) and out[3..5] (the rates).
template <class V>
TELLURIX_ALWAYS_INLINE void look_angles_many(const double* east, const double* north, const double* up,
                                             const double* d_east, const double* d_north, const double* d_up,
                                             std::size_t count, double* const* out) {
    constexpr double kRatesUnscaledFrom = 0x1p-400, kRatesUnscaledBelow = 0x1p400;
    const bool rates = d_east != nullptr;
    for_each_block<V>(count, [&](std::size_t i, std::size_t n) TELLURIX_INLINE_LAMBDA {
        const V E = load_lanes_padded<V>(east + i, n), N = load_lanes_padded<V>(north + i, n),
                U = load_lanes_padded<V>(up + i, n);
        const V s2 = E * E + N * N;
        const V s3 = s2 + U * U;
        const V horizontal = sqrt_lanes(s2);
        const V range = sqrt_lanes(s3);
        MaskOf<V> ok = mask_and(in_squares_range(s2), in_squares_range(s3));
        ok = mask_and(ok, mask_and(arctangent2_fast_serves(E, N), arctangent2_fast_serves(U, horizontal)));
        V az = arctangent2_fast(E, N);
        az += select(az < 0.0, splat<V>(TWO_PI), splat<V>(0.0));
        az = select(az >= TWO_PI, splat<V>(0.0), az);
        const V el = arctangent2_fast(U, horizontal);
        store_lanes(az, out[0] + i, n);
        store_lanes(el, out[1] + i, n);
        store_lanes(range, out[2] + i, n);
        if (rates) {
            const V dE = load_lanes_padded<V>(d_east + i, n), dN = load_lanes_padded<V>(d_north + i, n),
                    dU = load_lanes_padded<V>(d_up + i, n);
            // look_rates_of's unscaled path: each product within range.
            const auto largest = [](V a, V b, V c) TELLURIX_INLINE_LAMBDA {
                const V ab = select(a > b, a, b);
                return select(ab > c, ab, c);
            };
            const V size = largest(abs_lanes(E), abs_lanes(N), abs_lanes(U));
            const V speed = largest(abs_lanes(dE), abs_lanes(dN), abs_lanes(dU));
            ok = mask_and(ok, mask_and(size >= kRatesUnscaledFrom, size < kRatesUnscaledBelow));
            ok = mask_and(ok, mask_and(speed < kRatesUnscaledBelow,
                                       mask_or(speed >= kRatesUnscaledFrom, speed == 0.0)));
            const V range_rate = ((E * dE + N * dN) + U * dU) / range;
            const V ds = (E * dE + N * dN) / horizontal;
            const V az_rate = ((N * dE - E * dN) / horizontal) / horizontal;
            const V el_rate = ((horizontal * dU - U * ds) / range) / range;
            store_lanes(range_rate, out[3] + i, n);
            store_lanes(az_rate, out[4] + i, n);
            store_lanes(el_rate, out[5] + i, n);
        }
        for (std::size_t j = 0; j < n; ++j) {
            if (lane_set(ok, static_cast<int>(j))) continue;
            const std::size_t k = i + j;
            const double local[3] = {east[k], north[k], up[k]};
            const LookAngles a = look_angles_of(local);
            out[0][k] = a.azimuth;
            out[1][k] = a.elevation;
            out[2][k] = a.range;
            if (!rates) continue;
            const double local_rate[3] = {d_east[k], d_north[k], d_up[k]};
            const LookRates r = look_rates_of(local, local_rate, a);
            out[3][k] = r.range_rate;
            out[4][k] = r.azimuth_rate;
            out[5][k] = r.elevation_rate;
        }
    });
}

}  // namespace tellurix::geodesy::lanes
