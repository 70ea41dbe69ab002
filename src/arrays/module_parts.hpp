// The parts of tellurix_np, each registering its functions and classes on
// the module in turn (module.cpp).
#pragma once

#include <pybind11/pybind11.h>

namespace tellurix::arrays {

void register_quantities(pybind11::module_& m);  // Quantities, derive
void register_frames(pybind11::module_& m);      // matrix, transform, FRAMES
void register_geodesy(pybind11::module_& m);     // geodetic, from_geodetic, enu_matrix, to_enu, look_angles
void register_eop(pybind11::module_& m);         // EopTable, eop_info, EOP_*
void register_build_info(pybind11::module_& m);  // build_info
void register_passes(pybind11::module_& m);      // Passes, passes
void register_sun(pybind11::module_& m);         // sun
void register_shadow(pybind11::module_& m);      // illumination, sunlit, beta_angle
void register_eclipses(pybind11::module_& m);    // Eclipses, eclipses
void register_visible_passes(pybind11::module_& m);  // VisiblePasses, visible_passes, REASON_*

}  // namespace tellurix::arrays
