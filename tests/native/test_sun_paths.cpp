// The Sun's table for many instants, by both builds (two lanes of the
// baseline instruction set, four of AVX2), against the one-instant
// evaluation, bit for bit: astrometric and apparent, at instants over the
// whole table, at the ends of its intervals, at both ends of the span and
// beyond them (clamped to the first and last interval), on spans of every
// length modulo 4 and at every offset.  The AVX2 build is left out (and
// said so) on a processor without AVX2.  Prints every failure and exits
// non-zero if any.

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "sun/ephemeris.hpp"
#include "sun/ephemeris_paths.hpp"

namespace {

int failures = 0;

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using Many = void (*)(const double*, std::size_t, bool, double*, double*, double*);

void check(const char* build, Many many, const std::vector<double>& mjd) {
    for (const bool apparent : {false, true}) {
        for (std::size_t first = 0; first < 4 && first < mjd.size(); ++first) {
            for (std::size_t count = 0; first + count <= mjd.size(); count += count < 9 ? 1 : 37) {
                std::vector<double> x(count), y(count), z(count);
                many(mjd.data() + first, count, apparent, x.data(), y.data(), z.data());
                for (std::size_t i = 0; i < count; ++i) {
                    double alone[3];
                    tellurix::sun::sun_icrf(mjd[first + i], apparent, alone);
                    const double got[3] = {x[i], y[i], z[i]};
                    for (int c = 0; c < 3; ++c) {
                        if (!same(got[c], alone[c]) && ++failures <= 20) {
                            std::printf("%s apparent=%d mjd %.17g axis %d: %.17g, alone %.17g\n", build, apparent,
                                        mjd[first + i], c, got[c], alone[c]);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace

int main() {
    std::vector<double> mjd;
    const double first = tellurix::sun::first_mjd_tt(), end = tellurix::sun::end_mjd_tt();
    std::mt19937_64 g(20261218);
    std::uniform_real_distribution<double> anywhere(first, end);
    for (int i = 0; i < 400; ++i) mjd.push_back(anywhere(g));
    // The ends of intervals (16 and 256 days) and of the span, and beyond.
    for (double d = first; d <= end; d += 16.0 * 97.0) {
        mjd.push_back(d);
        mjd.push_back(d - 1e-9);
        mjd.push_back(d + 1e-9);
    }
    for (const double d : {first, end, first - 30.0, end + 30.0, end - 1e-9}) mjd.push_back(d);
    check("baseline", tellurix::sun::sun_icrf_many_baseline, mjd);
#if TELLURIX_X86_DISPATCH
    if (tellurix::cpu_has_avx2()) {
        check("avx2", tellurix::sun::sun_icrf_many_avx2, mjd);
    } else {
        std::printf("no AVX2 on this processor: its build is not checked\n");
    }
#endif
    if (failures > 0) {
        std::printf("%d failures\n", failures);
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
