// Native timings of the update pipeline: `update` one record at a time (via
// the DateTime constructor) and many at once (update_many), each also in its
// baseline build; the Earth-orientation lookup; the nutation series by angle
// addition one date at a time and many at once, and by one sine and cosine
// per term; jd_to_datetime, one date and many at once (everything, and the
// Earth rotation only, as tellurix_np takes them); linspace; the J2000 <-
// ITRF matrix and the TEME -> ITRF one.
//
// Build and run (from the repository root):
//   cmake -S . -B build/bench -DTELLURIX_BENCHMARKS=ON
//   cmake --build build/bench -j2 --target bench_native && build/bench/bench_native
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../src/frames/frame_chain.hpp"
#include "../src/frames/nutation.hpp"
#include "../src/sequences/generators.hpp"
#include "../src/time/datetime.hpp"
#include "../src/time/eop.hpp"
#include "../src/time/update_paths.hpp"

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
    DateTime one(2020, 3, 20);
    const double upd_base = time_per_call(
        [&one](int i) {
            one.second = 15 + i % 40;
            one.nanosecond = i;
            tellurix::update_baseline(one);
            return one.gast;
        },
        n);
    std::printf("%-40s %10.1f\n", "update_baseline (one record)", upd_base);

    // Many records at once: blocks of kBlock instants spread over 2000-2020,
    // in ns per instant.
    constexpr int kBlock = 4096;
    std::vector<DateTime> block;
    for (int i = 0; i < kBlock; ++i) block.push_back(jd_to_datetime(2451545.0 + i * (7305.0 / kBlock)));
    const int calls = std::max(1, n / kBlock);
    using tellurix::Derivation;
    auto per_instant_many = [&](void (*update)(DateTime*, std::size_t, Derivation), Derivation what) {
        return time_per_call(
                   [&](int) {
                       update(block.data(), block.size(), what);
                       return block[kBlock / 2].gmst;
                   },
                   calls) /
               kBlock;
    };
    std::printf("%-40s %10.1f\n", "update_many (per instant)",
                per_instant_many(tellurix::update_many, Derivation::everything));
    std::printf("%-40s %10.1f\n", "update_many_baseline (per instant)",
                per_instant_many(tellurix::update_many_baseline, Derivation::everything));
    std::printf("%-40s %10.1f\n", "update_many, Earth rotation only",
                per_instant_many(tellurix::update_many, Derivation::earth_rotation));

    // Days spread over the whole table from 1972 on, leap-second years
    // included: the cost must not depend on the date.
    const double eop = time_per_call(
        [](int i) { return tellurix::interpolate_eop(41317.3 + (i % 20000) * 1.0213).ut1_minus_utc; }, n);
    std::printf("%-40s %10.1f\n", "interpolate_eop (1972 to 2027)", eop);
    const double nut = time_per_call(
        [](int i) { return tellurix::nutation_iau1980(0.2 + i * 1e-7).dpsi; }, n);
    std::printf("%-40s %10.1f\n", "nutation_iau1980 (angle addition)", nut);
    std::vector<double> t_tt(kBlock);
    for (int i = 0; i < kBlock; ++i) t_tt[i] = 0.2 + i * 1e-5;
    std::vector<tellurix::NutationAngles> angles(kBlock);
    const double nut_many = time_per_call(
                                [&](int) {
                                    tellurix::nutation_iau1980_many(t_tt.data(), t_tt.size(), angles.data());
                                    return angles[kBlock / 2].dpsi;
                                },
                                calls) /
                            kBlock;
    std::printf("%-40s %10.1f\n", "nutation_iau1980_many (per date)", nut_many);
    const double nut_direct = time_per_call(
        [](int i) { return tellurix::nutation_iau1980_direct(0.2 + i * 1e-7).dpsi; }, n);
    std::printf("%-40s %10.1f\n", "nutation_iau1980_direct (106 sin/cos)", nut_direct);
    const double jd = time_per_call(
        [](int i) { return jd_to_datetime(2458929.0 + i * 1e-3).gast; }, n);
    std::printf("%-40s %10.1f\n", "jd_to_datetime", jd);
    std::vector<double> dates(kBlock);
    for (int i = 0; i < kBlock; ++i) dates[i] = 2451545.0 + i * (7305.0 / kBlock);
    for (Derivation what : {Derivation::everything, Derivation::earth_rotation}) {
        const double many = time_per_call(
                                [&](int) {
                                    tellurix::jd_to_datetime_many(dates.data(), dates.size(), block.data(), what);
                                    return block[kBlock / 2].gmst;
                                },
                                calls) /
                            kBlock;
        std::printf("%-40s %10.1f\n",
                    what == Derivation::everything ? "jd_to_datetime_many (per date)"
                                                   : "jd_to_datetime_many, Earth rotation only",
                    many);
    }
    // 200,000 instants over 2000-2020, as in benchmarks/bench_peers.py, with
    // the allocation and first touch of the array's memory.
    const DateTime d1(2000, 1, 1), d2(2020, 1, 1);
    const double lin = time_per_call(
                           [&](int) { return tellurix::linspace(d1, d2, 200000).elements()[7].gast; }, 1, 11) /
                       200000;
    std::printf("%-40s %10.1f\n", "linspace, 200000 (per instant)", lin);
    // Instants that differ, so that no part of the matrix can be computed
    // once outside the timing loop.
    std::vector<DateTime> dts;
    for (int i = 0; i < 64; ++i) dts.emplace_back(2020, 3, 20, 12, 30, i, i * 15625000);
    const double mat = time_per_call([&dts](int i) { return dts[i & 63].itrf_to_j2000()(0, 1); }, n);
    std::printf("%-40s %10.1f\n", "itrf_to_j2000", mat);
    const double teme_itrf = time_per_call(
        [&dts](int i) { return tellurix::frame_rotation(dts[i & 63], tellurix::Frame::teme, tellurix::Frame::itrf)(0, 1); },
        n);
    std::printf("%-40s %10.1f\n", "frame_rotation, TEME -> ITRF", teme_itrf);
    return 0;
}
