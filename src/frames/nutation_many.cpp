// The nutation series for many dates at once, on its own: the update
// pipeline evaluates it inside each batched update, so the module does not
// need this entry; the native test compares it with the one-date series
// and the native benchmark times it.

#include <cstddef>

#include "../time/cpu_dispatch.hpp"
#include "../time/lanes.hpp"
#include "fundamental_arguments.hpp"
#include "nutation.hpp"
#include "nutation_series.hpp"

namespace tellurix {
namespace {

// Up to one block of instants, the lanes past `count` repeating the last
// instant; lanes with an argument beyond the sine's reduction are computed
// one at a time.
template <class V>
TELLURIX_ALWAYS_INLINE void nutation_block(const double* t_tt, std::size_t count, NutationAngles* out) {
    const V tv = load_lanes_padded<V>(t_tt, count);
    const FundamentalArgumentsOf<V> a = fundamental_arguments(tv);
    SinCosOf<V> sc[5];
    MaskOf<V> beyond;
    sincos_of_arguments(a, sc, beyond);
    const NutationAnglesOf<V> n = nutation_from_sincos(sc, tv);
    for (std::size_t i = 0; i < count; ++i) {
        const int k = static_cast<int>(i);
        out[i] = lane_set(beyond, k) ? nutation_iau1980(t_tt[i]) : NutationAngles{lane(n.dpsi, k), lane(n.deps, k)};
    }
}

template <class V>
TELLURIX_ALWAYS_INLINE void nutation_blocks(const double* t_tt, std::size_t count, NutationAngles* out) {
    for_each_block<V>(count, [&](std::size_t i, std::size_t n) { nutation_block<V>(t_tt + i, n, out + i); });
}

TELLURIX_FLATTEN void nutation_many_baseline(const double* t_tt, std::size_t count, NutationAngles* out) {
    nutation_blocks<Lanes2>(t_tt, count, out);
}

#if TELLURIX_X86_DISPATCH
TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void nutation_many_avx2(const double* t_tt, std::size_t count,
                                                              NutationAngles* out) {
    nutation_blocks<Lanes4>(t_tt, count, out);
}
#endif

}  // namespace

void nutation_iau1980_many(const double* t_tt, std::size_t count, NutationAngles* out) {
    TELLURIX_CALL_BEST_BUILD(nutation_many, t_tt, count, out);
}

}  // namespace tellurix
