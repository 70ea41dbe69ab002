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
// nothing huge or tiny) on lanes: ok marks the lanes it serves.
template <class V>
TELLURIX_ALWAYS_INLINE void geodetic_general(const Ellipsoid& e, V x, V y, V z, V& lat, V& lon, V& height,
                                             MaskOf<V>& ok) {
    const V s2 = x * x + y * y;
    const V rho = sqrt_lanes(s2);
    const V zabs = abs_lanes(z);
    ok = mask_and(in_squares_range(s2), mask_and(rho <= kFarInRadii * e.a, zabs <= kFarInRadii * e.a));
    ok = mask_and(ok, arctangent2_fast_serves(y, x));
    lon = arctangent2_fast(y, x);
    lon = select(lon == -PI, splat<V>(PI), lon);
    const V xs = rho / e.a, zs = zabs / e.a;
    const V p = xs * xs;
    const V q = e.e2m * zs * zs;
    const V r = (p + q - e.e4) / 6.0;
    const V S = e.e4 * p * q / 4.0;
    const V r2 = r * r, r3 = r * r2;
    const V disc = S * (2.0 * r3 + S);
    ok = mask_and(ok, mask_not(mask_and(e.e4 * q < kSmallestNormal, r <= 0.0)));
    ok = mask_and(ok, disc >= 0.0);
    if (!(e.e2 >= kUnscaledFrom)) ok = mask_and(ok, mask_or(xs >= kUnscaledFrom, zs >= kUnscaledFrom));
    V t3 = S + r3;
    const V root = sqrt_lanes(select(disc > 0.0, disc, splat<V>(0.0)));
    t3 += select(t3 < 0.0, -root, root);
    ok = mask_and(ok, cube_root_fast_serves(t3));
    const V t = cube_root_fast(t3);
    const V u = r + (t + r2 / t);
    ok = mask_and(ok, u >= 0.0);
    const V v = sqrt_lanes(u * u + e.e4 * q);
    const V uv = u + v;
    const V w0 = e.e2 * (uv - q) / (2.0 * v);
    const V w = select(w0 > 0.0, w0, splat<V>(0.0));
    const V k = uv / (sqrt_lanes(uv + w * w) + w);
    const V k2 = k + e.e2;
    const V d = k * xs / k2;
    const V sin_part = zs / k, cos_part = xs / k2;
    const V h2 = d * d + zs * zs;
    ok = mask_and(ok, mask_and(in_squares_range(h2), arctangent2_fast_serves(sin_part, cos_part)));
    height = e.a * ((1.0 - e.e2m / k) * sqrt_lanes(h2));
    lat = copysign_lanes(arctangent2_fast(sin_part, cos_part), z);
}

// geodetic_of for count points, x, y, z and the results each consecutive.
template <class V>
TELLURIX_ALWAYS_INLINE void geodetic_many(const Ellipsoid& e, const double* x, const double* y, const double* z,
                                          std::size_t count, double* lat, double* lon, double* height) {
    for_each_block<V>(count, [&](std::size_t i, std::size_t n) TELLURIX_INLINE_LAMBDA {
        const V X = load_lanes_padded<V>(x + i, n), Y = load_lanes_padded<V>(y + i, n),
                Z = load_lanes_padded<V>(z + i, n);
        V la, lo, h;
        MaskOf<V> ok;
        geodetic_general(e, X, Y, Z, la, lo, h, ok);
        store_lanes(la, lat + i, n);
        store_lanes(lo, lon + i, n);
        store_lanes(h, height + i, n);
        for (std::size_t j = 0; j < n; ++j) {
            if (lane_set(ok, static_cast<int>(j))) continue;
            const Geodetic g = geodetic_of(e, x[i + j], y[i + j], z[i + j]);
            lat[i + j] = g.lat;
            lon[i + j] = g.lon;
            height[i + j] = g.height;
        }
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
            const V aE = abs_lanes(E), aN = abs_lanes(N), aU = abs_lanes(U);
            const V size = select(select(aE > aN, aE, aN) > aU, select(aE > aN, aE, aN), aU);
            const V adE = abs_lanes(dE), adN = abs_lanes(dN), adU = abs_lanes(dU);
            const V speed = select(select(adE > adN, adE, adN) > adU, select(adE > adN, adE, adN), adU);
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
