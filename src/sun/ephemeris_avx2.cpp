// The Sun's table for many instants on four lanes of AVX2
// (ephemeris_paths.hpp), called only where the processor has it; empty
// where the build has no AVX2 path (src/time/cpu_dispatch.hpp).
#include "ephemeris_lanes.hpp"
#include "ephemeris_paths.hpp"

#if TELLURIX_X86_DISPATCH
namespace tellurix::sun {

TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void sun_icrf_many_avx2(const double* mjd_tt, std::size_t count, bool apparent,
                                                              double* x, double* y, double* z) {
    lanes::sun_icrf_many<Lanes4>(mjd_tt, count, apparent, x, y, z);
}

}  // namespace tellurix::sun
#endif
