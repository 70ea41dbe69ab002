// The geodesy of many points at once (geodesy_lanes.hpp), built for two
// lanes of the baseline instruction set (geodesy_baseline.cpp) and, on
// x86-64, four lanes of AVX2 (geodesy_avx2.cpp), chosen at run time as the
// time pipeline's builds are (src/time/cpu_dispatch.hpp).  Both give the
// bits of the one-point functions.  Arrays in and out are consecutive
// doubles; out may not overlap the inputs.
#pragma once

#include <cstddef>

#include "../time/cpu_dispatch.hpp"
#include "ellipsoid.hpp"
#include "station.hpp"

namespace tellurix::geodesy {

#define TELLURIX_GEODESY_BUILD(suffix, attributes)                                                              \
    attributes void geodetic_many_##suffix(const Ellipsoid& e, const double* x, const double* y, const double* z, \
                                           std::size_t count, double* lat, double* lon, double* height);        \
    attributes void positions_many_##suffix(const Ellipsoid& e, const double* lat, const double* lon,            \
                                            const double* height, std::size_t count, double* x, double* y,      \
                                            double* z);                                                          \
    attributes void look_angles_many_##suffix(const double* east, const double* north, const double* up,         \
                                              const double* d_east, const double* d_north, const double* d_up,   \
                                              std::size_t count, double* const* out);            \
    attributes void locals_many_##suffix(const Station* const* stations, const double* const* in, bool from,     \
                                         std::size_t count, double* const* out);

TELLURIX_GEODESY_BUILD(baseline, )
#if TELLURIX_X86_DISPATCH
TELLURIX_GEODESY_BUILD(avx2, TELLURIX_TARGET_AVX2)
#endif

// geodetic_of for count points (x, y, z each consecutive).
inline void geodetic_many(const Ellipsoid& e, const double* x, const double* y, const double* z,
                          std::size_t count, double* lat, double* lon, double* height) {
    TELLURIX_CALL_BEST_BUILD(geodetic_many, e, x, y, z, count, lat, lon, height);
}

// position_of for count points, into the runs x, y, z.
inline void positions_many(const Ellipsoid& e, const double* lat, const double* lon, const double* height,
                           std::size_t count, double* x, double* y, double* z) {
    TELLURIX_CALL_BEST_BUILD(positions_many, e, lat, lon, height, count, x, y, z);
}

// look_angles_of for count local vectors (east, north, up runs) into
// out[0..2] (azimuth, elevation, range); with d_east, d_north, d_up (not
// null) also look_rates_of into out[3..5] (range rate, azimuth rate,
// elevation rate).
inline void look_angles_many(const double* east, const double* north, const double* up, const double* d_east,
                             const double* d_north, const double* d_up, std::size_t count, double* const* out) {
    TELLURIX_CALL_BEST_BUILD(look_angles_many, east, north, up, d_east, d_north, d_up, count, out);
}

// local_of (from: vectors taken from the stations' positions) or
// local_direction_of for count vectors in[0..2][i] seen from stations[i],
// into out[0..2][i]; a component beyond the double range is left as it
// comes (scaled_local_of and scaled_local_direction_of scale such a vector).
inline void locals_many(const Station* const* stations, const double* const* in, bool from, std::size_t count,
                        double* const* out) {
    TELLURIX_CALL_BEST_BUILD(locals_many, stations, in, from, count, out);
}

}  // namespace tellurix::geodesy
