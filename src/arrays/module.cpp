// tellurix_np: the NumPy face of the tellurix core.  Instants come in as
// arrays (UTC Julian dates, two-part Julian dates or numpy.datetime64) of
// any shape, and every derived quantity, frame rotation and rotated vector
// goes out as a new array of the broadcast shape.
//
// Each instant is the DateTime of its calendar fields: the records are made
// by the same batched pipeline as tellurix.linspace, a block at a time into
// a small buffer, and the matrices by the same DateTime methods, so every
// value has the bits tellurix gives the same instant.  The loops touch no
// Python object and run with the interpreter lock released.
//
// The parts: instants.cpp (instants in), quantities.cpp (derive),
// frames.cpp (matrix, transform), eop.cpp (EopTable, eop_info), geodesy.cpp
// (geodetic coordinates and look angles), passes.cpp (passes over
// stations), sun.cpp (the Sun), shadow.cpp (the Earth's shadow, the beta
// angle), eclipses.cpp (passages through the Earth's shadow), visible_passes.cpp
// (the passes a person can see); propagation.cpp
// holds what passes and eclipses share, common.cpp and by_name.hpp what they
// all share.

#include <pybind11/pybind11.h>

#include "../bindings/by_reference.hpp"
#include "../bindings/main_interpreter.hpp"
#include "module_parts.hpp"

TELLURIX_MODULE(tellurix_np, m) {
    m.doc() =
        "NumPy arrays in, NumPy arrays out: tellurix's time scales, Earth-rotation angles and frame rotations "
        "for any number of instants at once, with the bits tellurix.DateTime gives each of them; geodetic "
        "coordinates and a ground station's look angles for whole catalogues.";
    tellurix::arrays::register_eop(m);
    tellurix::arrays::register_quantities(m);
    tellurix::arrays::register_frames(m);
    tellurix::arrays::register_geodesy(m);
    tellurix::arrays::register_build_info(m);
    tellurix::arrays::register_passes(m);
    tellurix::arrays::register_sun(m);
    tellurix::arrays::register_shadow(m);
    tellurix::arrays::register_eclipses(m);
    tellurix::arrays::register_visible_passes(m);
    // Last: every function registered above made to pickle by reference.
    tellurix::bindings::functions_by_reference(m);
}
