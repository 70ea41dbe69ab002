// The Sun's table for many instants on two lanes of the baseline x86-64
// instruction set, SSE2 (ephemeris_paths.hpp).
#include "ephemeris_lanes.hpp"
#include "ephemeris_paths.hpp"

namespace tellurix::sun {

TELLURIX_FLATTEN void sun_icrf_many_baseline(const double* mjd_tt, std::size_t count, bool apparent, double* x,
                                             double* y, double* z) {
    lanes::sun_icrf_many<Lanes2>(mjd_tt, count, apparent, x, y, z);
}

}  // namespace tellurix::sun
