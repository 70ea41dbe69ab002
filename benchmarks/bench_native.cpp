// Native timings of the per-instant pipeline: `update` (via the DateTime
// constructor), the Earth-orientation lookup, the nutation series by angle
// addition and by one sine and cosine per term, jd_to_datetime, and the
// J2000 <- ITRF matrix.
//
// Build and run (from the repository root):
//   cmake -S . -B build/bench -DTELLURIX_BENCHMARKS=ON
//   cmake --build build/bench -j2 --target bench_native && build/bench/bench_native
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../src/frames/nutation.hpp"
#include "../src/time/datetime.hpp"
#include "../src/time/eop.hpp"

namespace {

volatile double g_sink;

// Best of `repeats` runs of `n` calls, in ns per call.  Many short runs:
// the best of them is the one least disturbed by other processes.
template <class F>
double time_per_call(F&& f, int n, int repeats = 41) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        double acc = 0.0;
        for (int i = 0; i < n; ++i) acc += f(i);
        const auto t1 = std::chrono::steady_clock::now();
        g_sink = acc;
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / n);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // An optional count of calls per timing (default 20000), e.g. a small
    // one under valgrind --tool=callgrind.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    std::printf("sizeof(DateTime) = %zu bytes\n", sizeof(DateTime));
    std::printf("%-40s %10s\n", "operation", "ns/call");
    const double upd = time_per_call(
        [](int i) {
            DateTime dt(2020, 3, 20, 12, 30, 15 + i % 40, i);
            return dt.gast;
        },
        n);
    std::printf("%-40s %10.1f\n", "DateTime(...) (update)", upd);
    // Days spread over the whole table from 1972 on, leap-second years
    // included: the cost must not depend on the date.
    const double eop = time_per_call(
        [](int i) { return tellurix::interpolate_eop(41317.3 + (i % 20000) * 1.0213).ut1_minus_utc; }, n);
    std::printf("%-40s %10.1f\n", "interpolate_eop (1972 to 2027)", eop);
    const double nut = time_per_call(
        [](int i) { return tellurix::nutation_iau1980(0.2 + i * 1e-7).dpsi; }, n);
    std::printf("%-40s %10.1f\n", "nutation_iau1980 (angle addition)", nut);
    const double nut_direct = time_per_call(
        [](int i) { return tellurix::nutation_iau1980_direct(0.2 + i * 1e-7).dpsi; }, n);
    std::printf("%-40s %10.1f\n", "nutation_iau1980_direct (106 sin/cos)", nut_direct);
    const double jd = time_per_call(
        [](int i) { return jd_to_datetime(2458929.0 + i * 1e-3).gast; }, n);
    std::printf("%-40s %10.1f\n", "jd_to_datetime", jd);
    // Instants that differ, so that no part of the matrix can be computed
    // once outside the timing loop.
    std::vector<DateTime> dts;
    for (int i = 0; i < 64; ++i) dts.emplace_back(2020, 3, 20, 12, 30, i, i * 15625000);
    const double mat = time_per_call([&dts](int i) { return dts[i & 63].itrf_to_j2000()(0, 1); }, n);
    std::printf("%-40s %10.1f\n", "itrf_to_j2000", mat);
    return 0;
}
