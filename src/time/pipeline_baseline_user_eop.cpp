// The update pipeline for the baseline x86-64 instruction set (two lanes of
// SSE2), with a table of the user's; pipeline.hpp.
#include "pipeline.hpp"
#include "update_paths.hpp"

namespace tellurix {

using namespace pipeline;

TELLURIX_FLATTEN void update_many_baseline(DateTime* records, std::size_t count, Derivation what,
                                           const EopTable& eop) {
    update_blocks_from<Lanes2>(records, count, what, UserEop{eop});
}

TELLURIX_FLATTEN void jd_to_datetime_many_baseline(const double* jd, std::size_t count, DateTime* out,
                                                   Derivation what, const EopTable& eop) {
    instants_of_julian_dates_from<Lanes2>(jd, count, out, what, UserEop{eop});
}

}  // namespace tellurix
