// The frames of the classical reduction chain and the rotation between any
// two of them, from the step matrices of DateTime (frame_chain.cpp).
#pragma once

#include <cstddef>

#include "../time/cpu_dispatch.hpp"
#include "../time/datetime.hpp"

namespace tellurix {

// In chain order, from the terrestrial frame to the mean equator and
// equinox of J2000.0; each step to the next is one DateTime matrix.
enum class Frame { itrf, gtod, teme, tod, mod, j2000 };
inline constexpr int kFrameCount = 6;

// The rotation M with r_to = M * r_from at the record's instant.  Towards
// ITRF it is the product of the step matrices along the chain, formed from
// the left as DateTime::itrf_to_j2000 forms it: from J2000 to ITRF
// (((gtod_to_itrf * teme_to_gtod) * tod_to_teme) * mod_to_tod) * j2000_to_mod,
// and for a shorter stretch the same product cut at both ends.  Away from
// ITRF it is the exact transpose of the opposite rotation; between a frame
// and itself, the identity.  So every pair DateTime has a method for gives
// that method's matrix bit for bit.
Matrix3 frame_rotation(const DateTime& d, Frame from, Frame to);

// The step matrices of the chain between two frames at one instant, each
// made once, for several rotations within that stretch: step[k] maps frame
// k + 1 to frame k, for lo <= k < hi.
struct ChainSteps {
    ChainSteps() = default;
    ChainSteps(const DateTime& d, Frame a, Frame b);
    int lo = 0, hi = 0;
    Matrix3 step[kFrameCount - 1];
};

// The steps between frames a and b for each of count records, several at
// once (their angles on four lanes with AVX2 where the processor has it,
// else two, frame_chain_many.cpp): out[i] is ChainSteps(records[i], a, b)
// bit for bit, with no call of the C library's sine or cosine unless an
// angle exceeds 2^19 rad.
void chain_steps_many(const DateTime* records, std::size_t count, Frame a, Frame b, ChainSteps* out);

// Its two builds, each callable directly (the native test compares them):
// two lanes of the baseline instruction set, and four of AVX2, only where
// the processor has it (cpu_has_avx2()).
void chain_steps_many_baseline(const DateTime* records, std::size_t count, Frame a, Frame b, ChainSteps* out);
#if TELLURIX_X86_DISPATCH
TELLURIX_TARGET_AVX2 void chain_steps_many_avx2(const DateTime* records, std::size_t count, Frame a, Frame b,
                                                ChainSteps* out);
#endif

// frame_rotation from steps made for a stretch that holds both frames: the
// same products, so the same bits.
Matrix3 frame_rotation(const ChainSteps& s, Frame from, Frame to);

// Whether the rotation between the two frames reads only the fields that
// Derivation::earth_rotation derives (both among ITRF, GTOD and TEME).
inline bool needs_only_earth_rotation(Frame a, Frame b) {
    return static_cast<int>(a) <= static_cast<int>(Frame::teme) &&
           static_cast<int>(b) <= static_cast<int>(Frame::teme);
}

}  // namespace tellurix
