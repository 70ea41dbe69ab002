// The geodesy of many points on four lanes of AVX2 (geodesy_paths.hpp),
// called only where the processor has it; empty where the build has no
// AVX2 path (src/time/cpu_dispatch.hpp).
#include "geodesy_lanes.hpp"
#include "geodesy_paths.hpp"

#if TELLURIX_X86_DISPATCH
namespace tellurix::geodesy {

TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void geodetic_many_avx2(const Ellipsoid& e, const double* x, const double* y, const double* z,
                              std::size_t count, double* lat, double* lon, double* height) {
    lanes::geodetic_many<Lanes4>(e, x, y, z, count, lat, lon, height);
}

TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void positions_many_avx2(const Ellipsoid& e, const double* lat, const double* lon, const double* height,
                               std::size_t count, double* x, double* y, double* z) {
    lanes::positions_many<Lanes4>(e, lat, lon, height, count, x, y, z);
}

TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void look_angles_many_avx2(const double* east, const double* north, const double* up, const double* d_east,
                                 const double* d_north, const double* d_up, std::size_t count,
                                 double* const* out) {
    lanes::look_angles_many<Lanes4>(east, north, up, d_east, d_north, d_up, count, out);
}

TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void locals_many_avx2(const Station* const* stations, const double* const* in, bool from,
                                 std::size_t count, double* const* out) {
    lanes::locals_many<Lanes4>(stations, in, from, count, out);
}

}  // namespace tellurix::geodesy
#endif
