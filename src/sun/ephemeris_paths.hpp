// The Sun's table for many instants (ephemeris_lanes.hpp), built for two
// lanes of the baseline instruction set (ephemeris_baseline.cpp) and, on
// x86-64, four lanes of AVX2 (ephemeris_avx2.cpp), chosen at run time as the
// time pipeline's builds are (src/time/cpu_dispatch.hpp).
#pragma once

#include <cstddef>

#include "../time/cpu_dispatch.hpp"

namespace tellurix::sun {

void sun_icrf_many_baseline(const double* mjd_tt, std::size_t count, bool apparent, double* x, double* y,
                            double* z);
#if TELLURIX_X86_DISPATCH
TELLURIX_TARGET_AVX2 void sun_icrf_many_avx2(const double* mjd_tt, std::size_t count, bool apparent, double* x,
                                             double* y, double* z);
#endif

}  // namespace tellurix::sun
