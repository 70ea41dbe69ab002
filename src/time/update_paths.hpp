// The builds of the update pipeline, each callable directly (the native
// test compares their bits; DateTime::update and tellurix::update_many
// choose among them at run time).
#pragma once

#include <cstddef>

#include "cpu_dispatch.hpp"
#include "datetime.hpp"

namespace tellurix {

// Baseline x86-64 (SSE2) instructions: one record, and many two at a time
// (updated in place, or made from Julian dates).
void update_baseline(DateTime& d);
void update_many_baseline(DateTime* records, std::size_t count, Derivation what = Derivation::everything);
void jd_to_datetime_many_baseline(const double* jd, std::size_t count, DateTime* out,
                                  Derivation what = Derivation::everything);
// The same with Earth orientation from a table of the user's.
void update_many_baseline(DateTime* records, std::size_t count, Derivation what, const EopTable& eop);
void jd_to_datetime_many_baseline(const double* jd, std::size_t count, DateTime* out, Derivation what,
                                  const EopTable& eop);

#if TELLURIX_X86_DISPATCH
// AVX2 instructions, only where the processor has them (cpu_has_avx2()):
// one record, and many four at a time.
TELLURIX_TARGET_AVX2 void update_avx2(DateTime& d);
TELLURIX_TARGET_AVX2 void update_many_avx2(DateTime* records, std::size_t count,
                                           Derivation what = Derivation::everything);
TELLURIX_TARGET_AVX2 void jd_to_datetime_many_avx2(const double* jd, std::size_t count, DateTime* out,
                                                   Derivation what = Derivation::everything);
TELLURIX_TARGET_AVX2 void update_many_avx2(DateTime* records, std::size_t count, Derivation what,
                                           const EopTable& eop);
TELLURIX_TARGET_AVX2 void jd_to_datetime_many_avx2(const double* jd, std::size_t count, DateTime* out,
                                                   Derivation what, const EopTable& eop);
#endif

}  // namespace tellurix
