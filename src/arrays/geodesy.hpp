// What the geodesy functions of tellurix_np share with the other parts:
// the ellipsoid a parameter names, stations given as latitude, longitude
// and height, and the error for a non-finite input.
#pragma once

#include <utility>
#include <vector>

#include "../geodesy/ellipsoid.hpp"
#include "common.hpp"

namespace tellurix::arrays {

// A named ellipsoid ('wgs84', 'grs80', 'wgs72'), or an (a, f) pair: a > 0
// in the unit of the positions, 0 <= f < 1; TypeError / ValueError else.
geodesy::Ellipsoid ellipsoid_of(const char* function, py::handle obj);

// Latitudes, longitudes and heights that broadcast together to shape, each
// an aligned float64 array of its own shape, to be read in place.
struct GeodeticInputs {
    py::array lat, lon, h;
    Shape shape;
    std::size_t size = 0;
};

GeodeticInputs geodetic_inputs(const char* function, py::handle lat, py::handle lon, py::handle height);

// ValueError for the first non-finite element among the named inputs.
[[noreturn]] void fail_non_finite(const char* function,
                                  const std::vector<std::pair<const char*, py::array>>& inputs);

}  // namespace tellurix::arrays
