// Earth orientation in tellurix_np: the table a function is handed with
// eop=, and the docstring paragraph on that parameter.
#pragma once

#include "../time/eop.hpp"
#include "common.hpp"

namespace tellurix::arrays {

// The table of eop=: null for None (the built-in table), else the table of
// a tellurix_np.EopTable; TypeError naming the function for anything else.
// The caller's reference keeps the table alive while the lock is released.
const tellurix::EopTable* eop_table_of(const char* function, py::handle eop);

// The docstring paragraph on the parameter eop that these functions share.
extern const char* const kEopDoc;

}  // namespace tellurix::arrays
