// The two-lane sine and cosine of the nutation series against the C
// library's, over the arguments the series meets (|x| up to ~1e5 rad for
// |T| <= 10 centuries), across every quadrant and both signs, and past the
// reduction limit where it hands over to the library.  Prints every failure
// and exits non-zero if any.

#include <cmath>
#include <cstdio>

#include "frames/sincos_pair.hpp"

namespace {

int failures = 0;

// Cody-Waite reduction plus the fdlibm kernels stay within one unit in the
// last place of a number near 1 (1.1e-16; measured against glibc); two units
// leave room for a C library that is itself off by one.
constexpr double kTolerance = 2.3e-16;

void compare(double x0, double x1) {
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
    if (failures != 0) {
        std::printf("%d failures\n", failures);
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
