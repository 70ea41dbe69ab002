// The update pipeline for AVX2's three-operand 256-bit instructions (four
// lanes), with a table of the user's; pipeline.hpp.  Called only where the
// processor has AVX2; empty where the build has no AVX2 path
// (cpu_dispatch.hpp).
#include "pipeline.hpp"
#include "update_paths.hpp"

#if TELLURIX_X86_DISPATCH
namespace tellurix {

using namespace pipeline;

TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void update_many_avx2(DateTime* records, std::size_t count,
                                                            Derivation what, const EopTable& eop) {
    update_blocks_from<Lanes4>(records, count, what, UserEop{eop});
}

TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void jd_to_datetime_many_avx2(const double* jd, std::size_t count,
                                                                     DateTime* out, Derivation what,
                                                                     const EopTable& eop) {
    instants_of_julian_dates_from<Lanes4>(jd, count, out, what, UserEop{eop});
}

}  // namespace tellurix
#endif
