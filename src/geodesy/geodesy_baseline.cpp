// The geodesy of many points on two lanes of the baseline x86-64
// instruction set, SSE2 (geodesy_paths.hpp).
#include "geodesy_lanes.hpp"
#include "geodesy_paths.hpp"

namespace tellurix::geodesy {

// With two lanes, the main loop takes eight points a pass: for count = 11 it runs once, and the
// last three go through the padded path.
TELLURIX_FLATTEN void geodetic_many_baseline(const Ellipsoid& e, const double* x, const double* y, const double* z,
                              std::size_t count, double* lat, double* lon, double* height) {
    lanes::geodetic_many<Lanes2>(e, x, y, z, count, lat, lon, height);
}

TELLURIX_FLATTEN void positions_many_baseline(const Ellipsoid& e, const double* lat, const double* lon, const double* height,
                               std::size_t count, double* x, double* y, double* z) {
    // No point is redone here: an angle beyond 2^19 rad goes to the library inside sincos_lanes.
    lanes::positions_many<Lanes2>(e, lat, lon, height, count, x, y, z);
}

// A null d_east turns the rates off, and then only out[0..2] are written; otherwise out needs six
// runs of count.
TELLURIX_FLATTEN void look_angles_many_baseline(const double* east, const double* north, const double* up, const double* d_east,
                                 const double* d_north, const double* d_up, std::size_t count,
                                 double* const* out) {
    lanes::look_angles_many<Lanes2>(east, north, up, d_east, d_north, d_up, count, out);
}

TELLURIX_FLATTEN void locals_many_baseline(const Station* const* stations, const double* const* in, bool from,
                                 std::size_t count, double* const* out) {
    // An odd count repeats the last station in the spare lane, so stations is never read past
    // count.
    lanes::locals_many<Lanes2>(stations, in, from, count, out);
}

}  // namespace tellurix::geodesy

