// The two-lane sine and cosine of the nutation series against the C
// library's, over the arguments the series meets (|x| up to ~1e5 rad for
// |T| <= 10 centuries), across every quadrant and both signs, and past the
// reduction limit where it hands over to the library; and the lane by lane
// one of the frame rotations (sincos_lanes), which must give the same bits
// on one lane, two and four, and four built for AVX2 (left out, and said
// so, on a processor without it); the sine of a signed zero is that zero,
// as IEEE 754 and the C library give it.  Prints every failure and exits
// non-zero if any.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "frames/sincos_pair.hpp"

namespace {

int failures = 0;

// An absolute tolerance against the C library: the lane functions are
// within 2.53 units in the last place of the exact result (sincos_pair.hpp;
// tests/test_geodesy.py holds them to it against mpmath), which below 1 is
// under 1.7e-16, and the library's own rounding adds up to half a unit.
constexpr double kTolerance = 2.3e-16;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

#if TELLURIX_X86_DISPATCH
// sincos_lanes of four arguments built for AVX2, as the pipeline's and the
// geodesy's AVX2 builds inline it.
TELLURIX_TARGET_AVX2 TELLURIX_FLATTEN void sincos_avx2(const double* x, double* s, double* c) {
    const tellurix::SinCosOf<tellurix::Lanes4> sc = tellurix::sincos_lanes(tellurix::load_lanes<tellurix::Lanes4>(x));
    std::memcpy(s, &sc.sin, sizeof sc.sin);
    std::memcpy(c, &sc.cos, sizeof sc.cos);
}
#endif

// sincos_lanes of four arguments on one lane, two and four (and four of
// AVX2 where the processor has it).
void compare_lanes(const double (&x)[4]) {
    using namespace tellurix;
    const SinCosOf<Lanes4> four = sincos_lanes(load_lanes<Lanes4>(x));
    const SinCosOf<Lanes2> two[2] = {sincos_lanes(load_lanes<Lanes2>(x)), sincos_lanes(load_lanes<Lanes2>(x + 2))};
    double avx2_sin[4], avx2_cos[4];
#if TELLURIX_X86_DISPATCH
    const bool avx2 = cpu_has_avx2();
    if (avx2) sincos_avx2(x, avx2_sin, avx2_cos);
#else
    const bool avx2 = false;
#endif
    for (int i = 0; i < 4; ++i) {
        const SinCosOf<double> one = sincos_lanes(x[i]);
        const bool same = same_bits(one.sin, four.sin[i]) && same_bits(one.cos, four.cos[i]) &&
                          same_bits(one.sin, two[i / 2].sin[i % 2]) && same_bits(one.cos, two[i / 2].cos[i % 2]) &&
                          (!avx2 || (same_bits(one.sin, avx2_sin[i]) && same_bits(one.cos, avx2_cos[i])));
        const double ds = std::fabs(one.sin - std::sin(x[i]));
        const double dc = std::fabs(one.cos - std::cos(x[i]));
        if ((!same || ds > kTolerance || dc > kTolerance) && ++failures <= 20) {
            std::printf("FAIL sincos_lanes x = %.17g: %s, sin off by %.3g, cos off by %.3g\n", x[i],
                        same ? "the same bits on every width" : "other bits on another width", ds, dc);
        }
    }
}

void compare(double x0, double x1) {
    const double four[4] = {x0, x1, -x1, 0.5 * x0};
    compare_lanes(four);
    const tellurix::SinCos sc = tellurix::sincos_pair(tellurix::TwoArguments{x0, x1});
    const double x[2] = {x0, x1};
    for (int lane = 0; lane < 2; ++lane) {
        const double ds = std::fabs(sc.sin[lane] - std::sin(x[lane]));
        const double dc = std::fabs(sc.cos[lane] - std::cos(x[lane]));
        if (ds > kTolerance || dc > kTolerance) {
            if (++failures <= 20) {
                std::printf("FAIL x = %.17g: sin off by %.3g, cos off by %.3g\n", x[lane], ds, dc);
            }
        }
    }
}

}  // namespace

int main() {
    // Dense near zero, then sparse but irregular out to the largest
    // arguments the series uses, on both sides of zero.
    for (int i = -200000; i <= 200000; ++i) compare(i * 1.2345e-4, -i * 7.654321e-5);
    for (int i = -200000; i <= 200000; ++i) compare(i * 0.7315926535, i * 2.6180339887);
    // Multiples of pi/2 and their neighbours: the quadrant boundaries.
    for (int k = -4000; k <= 4000; ++k) {
        const double x = k * 1.5707963267948966;
        compare(x, std::nextafter(x, 1e9));
        compare(std::nextafter(x, -1e9), x + 1e-9);
    }
    // Either side of the reduction limit (2^19 rad), and far beyond it.
    compare(524287.9, 524288.0);
    compare(524288.1, -524288.1);
    compare(3.0e7, -1.0e12);
    // Signed zeros: sin(-0) = -0 on every width and build, cos(-0) = 1.
    const double zeros[4] = {-0.0, 0.0, 0.0, -0.0};
    compare_lanes(zeros);
    for (const double zero : {-0.0, 0.0}) {
        const tellurix::SinCos sc = tellurix::sincos_pair(tellurix::TwoArguments{zero, zero});
        const double s = tellurix::sincos_lanes(zero).sin;
        if (!same_bits(s, zero) || !same_bits(sc.sin[0], zero) || !same_bits(sc.sin[1], zero) || sc.cos[0] != 1.0) {
            ++failures;
            std::printf("FAIL sin(%g) is %g (sincos_lanes) and %g (sincos_pair)\n", zero, s, sc.sin[0]);
        }
    }
#if TELLURIX_X86_DISPATCH
    if (!tellurix::cpu_has_avx2()) std::printf("no AVX2 on this processor: its build not checked\n");
#endif
    // Next to a multiple of pi/2 the reduction keeps the relative accuracy:
    // the cosine of the double nearest pi/2 is the library's.
    const double half_pi = 1.5707963267948966;
    if (!same_bits(tellurix::sincos_lanes(half_pi).cos, std::cos(half_pi))) {
        ++failures;
        std::printf("FAIL cos(pi/2) is %.17g, the library's %.17g\n", tellurix::sincos_lanes(half_pi).cos,
                    std::cos(half_pi));
    }
    if (failures != 0) {
        std::printf("%d failures\n", failures);
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
