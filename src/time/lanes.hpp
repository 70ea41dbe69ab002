// Lane types of the update pipeline: the same code computes one instant
// (double) or several at once, one per SIMD lane (GCC and Clang vector
// extensions: 2 doubles in an SSE2 register, 4 in an AVX2 register).
//
// Vector arithmetic is element-wise IEEE arithmetic, so every lane performs
// exactly the operations the one-instant code performs, in the same order
// (and, with -ffp-contract=off, none is fused into a multiply-add).
//
// Code on four lanes is inlined into functions built for AVX2
// (TELLURIX_TARGET_AVX2), so its 256-bit vectors never cross a call built
// without AVX (whence -Wno-psabi).  An unoptimised build inlines nothing, so
// it has no AVX2 build at all (cpu_dispatch.hpp).
//
// The helpers below are the few operations that are not plain arithmetic;
// each gives, lane by lane, the bits of its scalar counterpart.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

#include "cpu_dispatch.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tellurix {

typedef double Lanes2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));
// What comparing two vectors gives: a 64-bit integer per lane, all ones
// where the comparison holds.
typedef decltype(Lanes2{} < Lanes2{}) Mask2;
typedef decltype(Lanes4{} < Lanes4{}) Mask4;

// Lane count and comparison result of each lane type.
template <class V>
struct LaneTraits;
template <>
struct LaneTraits<double> {
    static constexpr int kCount = 1;
    using Mask = bool;
};
template <>
struct LaneTraits<Lanes2> {
    static constexpr int kCount = 2;
    using Mask = Mask2;
};
template <>
struct LaneTraits<Lanes4> {
    static constexpr int kCount = 4;
    using Mask = Mask4;
};

template <class V>
inline constexpr int kLaneCount = LaneTraits<V>::kCount;
template <class V>
using MaskOf = typename LaneTraits<V>::Mask;

// The bits of each lane as a 64-bit integer.
inline long long bits_of(double x) {
    long long b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
template <class V>
inline MaskOf<V> bits_of(V x) { return reinterpret_cast<MaskOf<V>>(x); }

// Lane i of a value, and a value with lane i replaced.
inline double lane(double x, int) { return x; }
template <class V>
inline double lane(V x, int i) { return x[i]; }
inline void set_lane(double& x, int, double value) { x = value; }
template <class V>
inline void set_lane(V& x, int i, double value) { x[i] = value; }

// Lanes from consecutive doubles.
template <class V>
inline V load_lanes(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Lanes from the first count (1 to the lane count) of consecutive doubles,
// the lanes past count repeating the last one: the short last block of a
// batch is computed as a full one, without reading past its end, and its
// spare lanes hold a valid value of the batch.
template <class V>
inline V load_lanes_padded(const double* p, std::size_t count) {
    double x[kLaneCount<V>];
    for (std::size_t i = 0; i < static_cast<std::size_t>(kLaneCount<V>); ++i) x[i] = p[i < count ? i : count - 1];
    return load_lanes<V>(x);
}

// Mask operations; a vector mask lane is all ones (true) or zero.
inline bool any_lane(bool m) { return m; }
template <class M>
inline bool any_lane(M m) {
    for (int i = 0; i < static_cast<int>(sizeof m / sizeof m[0]); ++i) {
        if (m[i] != 0) return true;
    }
    return false;
}
inline bool lane_set(bool m, int) { return m; }
template <class M>
inline bool lane_set(M m, int i) { return m[i] != 0; }
inline bool mask_not(bool m) { return !m; }
template <class M>
inline M mask_not(M m) { return ~m; }
inline bool mask_and(bool a, bool b) { return a && b; }
template <class M>
inline M mask_and(M a, M b) { return a & b; }
inline bool mask_or(bool a, bool b) { return a || b; }
template <class M>
inline M mask_or(M a, M b) { return a | b; }
inline bool mask_xor(bool a, bool b) { return a != b; }
template <class M>
inline M mask_xor(M a, M b) { return a ^ b; }

// m ? a : b, lane by lane.
inline double select(bool m, double a, double b) { return m ? a : b; }
template <class M, class V>
inline V select(M m, V a, V b) { return m ? a : b; }

// The sign bit of a value, as a value (-0.0 or +0.0), and |x|: the exact
// bit operations of std::copysign(0.0, x) and std::fabs.
inline double sign_of(double x) { return std::copysign(0.0, x); }
inline double abs_lanes(double x) { return std::fabs(x); }
template <class V>
inline V sign_of(V x) {
    using M = MaskOf<V>;
    return reinterpret_cast<V>(reinterpret_cast<M>(x) & (-0x7fffffffffffffffLL - 1));
}
template <class V>
inline V abs_lanes(V x) {
    using M = MaskOf<V>;
    return reinterpret_cast<V>(reinterpret_cast<M>(x) & 0x7fffffffffffffffLL);
}
template <class V>
inline V copy_sign(V magnitude, V sign) {
    using M = MaskOf<V>;  // magnitude is non-negative
    return reinterpret_cast<V>(reinterpret_cast<M>(magnitude) | reinterpret_cast<M>(sign_of(sign)));
}
inline double copy_sign(double magnitude, double sign) { return std::copysign(magnitude, sign); }

// trunc(x) for |x| < 2^52, exactly (the caller keeps larger values away):
// adding and subtracting 2^52 rounds |x| to the nearest whole number, one is
// taken off where that rounded up, and the sign is put back (trunc(-0.5) is
// -0.0, as std::trunc gives).  Baseline SSE2 has no rounding instruction;
// this is the same few operations on every instruction set.
template <class V>
inline V trunc_small(V x) {
    constexpr double kTwo52 = 4503599627370496.0;
    const V a = abs_lanes(x);
    V t = (a + kTwo52) - kTwo52;
    t = select(t > a, t - 1.0, t);
    return copy_sign(t, x);
}

// floor(x) for |x| < 2^52, exactly: trunc_small, and one step down for
// negative non-integers.
template <class V>
inline V floor_small(V x) {
    const V t = trunc_small(x);
    return select(t > x, t - 1.0, t);
}

// block(first, n) for consecutive blocks of count elements, n = lanes of V
// for all but a shorter last block.
template <class V, class Block>
TELLURIX_ALWAYS_INLINE void for_each_block(std::size_t count, Block&& block) {
    constexpr std::size_t kLanes = kLaneCount<V>;
    for (std::size_t i = 0; i < count; i += kLanes) block(i, count - i < kLanes ? count - i : kLanes);
}

// floor(x), exactly, for every double: values of 2^52 and more in magnitude
// (and NaN, infinities) are whole already.  Inline arithmetic instead of a
// call to the library, which the baseline instruction set (no SSE4.1
// rounding instruction) would make for std::floor.
inline double floor_exact(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;
    return floor_small(x);
}

// The value c in every lane.
template <class V>
inline V splat(double c) {
    return V{} + c;
}
template <>
inline double splat<double>(double c) {
    return c;
}

// Whether the sign bit of each lane is set (std::signbit, lane by lane).
inline bool sign_set(double x) { return std::signbit(x); }
template <class V>
inline MaskOf<V> sign_set(V x) {
    return bits_of(x) < 0;
}

// std::copysign lane by lane: the magnitude of m with the sign of s.
template <class V>
inline V copysign_lanes(V m, V s) {
    return copy_sign(abs_lanes(m), s);
}
inline double copysign_lanes(double m, double s) { return std::copysign(m, s); }

// The square root of each lane, correctly rounded as IEEE 754 asks of every
// square root (so the bits of std::sqrt): one instruction for all lanes.
inline double sqrt_lanes(double x) { return std::sqrt(x); }
#if defined(__clang__)
#if __has_builtin(__builtin_elementwise_sqrt)
#define TELLURIX_ELEMENTWISE_SQRT 1
#endif
#endif
#if defined(TELLURIX_ELEMENTWISE_SQRT)
// Clang: the generic vector square root (one sqrtpd or vsqrtpd once inlined
// into its caller), which code built without AVX may call for four lanes and
// be inlined into an AVX2 function; Clang refuses that call to a function
// marked for AVX2 alone.
template <class V>
TELLURIX_ALWAYS_INLINE V sqrt_lanes(V x) {
    return __builtin_elementwise_sqrt(x);
}
#elif defined(__x86_64__)
inline Lanes2 sqrt_lanes(Lanes2 x) { return reinterpret_cast<Lanes2>(_mm_sqrt_pd(reinterpret_cast<__m128d>(x))); }
#if TELLURIX_X86_DISPATCH
TELLURIX_TARGET_AVX2 inline Lanes4 sqrt_lanes(Lanes4 x) {
    return reinterpret_cast<Lanes4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
}
#endif
#else
template <class V>
inline V sqrt_lanes(V x) {
    for (int i = 0; i < kLaneCount<V>; ++i) x[i] = std::sqrt(x[i]);
    return x;
}
#endif

// The first count lanes of x stored at p[0 .. count).
template <class V>
inline void store_lanes(V x, double* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) p[i] = lane(x, static_cast<int>(i));
}

}  // namespace tellurix
