// The update pipeline for the baseline x86-64 instruction set (two lanes of
// SSE2), with the built-in Earth-orientation table; pipeline.hpp.
#include "pipeline.hpp"
#include "update_paths.hpp"

namespace tellurix {

using namespace pipeline;

TELLURIX_FLATTEN void update_baseline(DateTime& d) { run_pipeline(d); }

TELLURIX_FLATTEN void update_many_baseline(DateTime* records, std::size_t count, Derivation what) {
    update_blocks_from<Lanes2>(records, count, what, BuiltInEop{});
}

TELLURIX_FLATTEN void jd_to_datetime_many_baseline(const double* jd, std::size_t count, DateTime* out,
                                                   Derivation what) {
    instants_of_julian_dates_from<Lanes2>(jd, count, out, what, BuiltInEop{});
}

}  // namespace tellurix
