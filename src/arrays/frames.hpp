// Frame names in tellurix_np: the frame a parameter names.
#pragma once

#include "../frames/frame_chain.hpp"
#include "common.hpp"

namespace tellurix::arrays {

// The frame of a name ('itrf', 'gtod', 'teme', 'tod', 'mod', 'j2000');
// TypeError for a non-str, ValueError listing the six for an unknown name.
tellurix::Frame frame_of(const char* function, const char* parameter, py::handle name);

}  // namespace tellurix::arrays
