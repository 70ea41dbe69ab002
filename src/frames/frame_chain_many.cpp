// The step matrices of the frame chain for many records at once: each
// step's angles for several instants on lanes, their sines and cosines
// together (sincos_lanes), then each instant's matrix from its lane, by the
// code of DateTime's methods (chain_steps.hpp).  One build for the
// baseline instruction set (two lanes), one for AVX2 (four), chosen at run
// time; both give the bits of the one-instant methods.

#include <cstddef>

#include "../time/cpu_dispatch.hpp"
#include "../time/lanes.hpp"
#include "chain_steps.hpp"
#include "frame_chain.hpp"

namespace tellurix {
namespace {

using namespace chain;

// Up to one block of records, the lanes past count repeating the last one.
template <class V>
TELLURIX_ALWAYS_INLINE void steps_block(const DateTime* r, std::size_t count, int lo, int hi, ChainSteps* out) {
    constexpr int N = kLaneCount<V>;
    const int n = static_cast<int>(count);
    const auto field = [&](double DateTime::*f) TELLURIX_INLINE_LAMBDA {
        double x[N];
        for (int i = 0; i < N; ++i) x[i] = r[i < n ? i : n - 1].*f;
        return load_lanes<V>(x);
    };
    for (int i = 0; i < n; ++i) {
        out[i].lo = lo;
        out[i].hi = hi;
    }
    for (int k = lo; k < hi; ++k) {
        switch (static_cast<Frame>(k)) {
            case Frame::itrf: {  // gtod_to_itrf
                V a[2];
                SinCosOf<V> s[2];
                polar_motion_angles(field(&DateTime::px), field(&DateTime::py), a);
                sincos_of(a, s);
                for (int i = 0; i < n; ++i) {
                    const SinCos1 si[2] = {lane_of(s[0], i), lane_of(s[1], i)};
                    out[i].step[k] = polar_motion_matrix(si);
                }
                break;
            }
            case Frame::gtod: {  // teme_to_gtod
                const SinCosOf<V> s = sincos_lanes(field(&DateTime::gmst));
                for (int i = 0; i < n; ++i) out[i].step[k] = r3(lane_of(s, i));
                break;
            }
            case Frame::teme: {  // tod_to_teme
                const SinCosOf<V> s =
                    sincos_lanes(equinox_angle(field(&DateTime::dpsi), field(&DateTime::mean_obliquity)));
                for (int i = 0; i < n; ++i) out[i].step[k] = r3(lane_of(s, i));
                break;
            }
            case Frame::tod: {  // mod_to_tod
                V a[3];
                SinCosOf<V> s[3];
                nutation_angles(field(&DateTime::mean_obliquity), field(&DateTime::dpsi), field(&DateTime::deps), a);
                sincos_of(a, s);
                for (int i = 0; i < n; ++i) {
                    const SinCos1 si[3] = {lane_of(s[0], i), lane_of(s[1], i), lane_of(s[2], i)};
                    out[i].step[k] = nutation_matrix(si);
                }
                break;
            }
            default: {  // j2000_to_mod
                V a[3];
                SinCosOf<V> s[3];
                precession_angles(field(&DateTime::t_tt), a);
                sincos_of(a, s);
                for (int i = 0; i < n; ++i) {
                    const SinCos1 si[3] = {lane_of(s[0], i), lane_of(s[1], i), lane_of(s[2], i)};
                    out[i].step[k] = precession_matrix(si);
                }
                break;
            }
        }
    }
}

template <class V>
TELLURIX_ALWAYS_INLINE void steps_blocks(const DateTime* records, std::size_t count, Frame a, Frame b,
                                         ChainSteps* out) {
    const int lo = static_cast<int>(a) < static_cast<int>(b) ? static_cast<int>(a) : static_cast<int>(b);
    const int hi = static_cast<int>(a) < static_cast<int>(b) ? static_cast<int>(b) : static_cast<int>(a);
    for_each_block<V>(count, [&](std::size_t i, std::size_t n) TELLURIX_INLINE_LAMBDA {
        steps_block<V>(records + i, n, lo, hi, out + i);
    });
}

}  // namespace

TELLURIX_FLATTEN void chain_steps_many_baseline(const DateTime* records, std::size_t count, Frame a, Frame b,
                                                ChainSteps* out) {
    steps_blocks<Lanes2>(records, count, a, b, out);
}

#if TELLURIX_X86_DISPATCH
TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void chain_steps_many_avx2(const DateTime* records, std::size_t count,
                                                                 Frame a, Frame b, ChainSteps* out) {
    steps_blocks<Lanes4>(records, count, a, b, out);
}
#endif

void chain_steps_many(const DateTime* records, std::size_t count, Frame a, Frame b, ChainSteps* out) {
    TELLURIX_CALL_BEST_BUILD(chain_steps_many, records, count, a, b, out);
}

}  // namespace tellurix
