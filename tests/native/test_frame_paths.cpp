// The frame chain's step matrices of many records at once, by both builds
// (two lanes of the baseline instruction set, four of AVX2), against
// DateTime's own methods, bit for bit: between every pair of frames, on
// spans of every length modulo 4 and at every offset, for instants across
// the Earth-orientation table, far outside it (where precession angles
// exceed the sine's reduction and take the C library's) and with written
// fields (GMST at multiples of pi/2).  The AVX2 build is left out (and said
// so) on a processor without AVX2.  Prints every failure and exits
// non-zero if any.

#include <cstdio>
#include <cstring>
#include <vector>

#include "frames/frame_chain.hpp"
#include "time/datetime.hpp"

namespace {

using tellurix::ChainSteps;
using tellurix::Frame;

int failures = 0;

bool same_bits(const tellurix::Matrix3& a, const tellurix::Matrix3& b) {
    return std::memcmp(a.data(), b.data(), sizeof(double) * 9) == 0;
}

using Build = void (*)(const DateTime*, std::size_t, Frame, Frame, ChainSteps*);

void check(const char* name, Build build, const std::vector<DateTime>& records) {
    for (int a = 0; a < tellurix::kFrameCount; ++a) {
        for (int b = 0; b < tellurix::kFrameCount; ++b) {
            for (std::size_t first = 0; first < 4; ++first) {
                for (std::size_t count = 0; first + count <= records.size(); count += count < 9 ? 1 : 37) {
                    std::vector<ChainSteps> got(count);
                    build(records.data() + first, count, static_cast<Frame>(a), static_cast<Frame>(b), got.data());
                    for (std::size_t i = 0; i < count; ++i) {
                        const ChainSteps want(records[first + i], static_cast<Frame>(a), static_cast<Frame>(b));
                        bool same = got[i].lo == want.lo && got[i].hi == want.hi;
                        for (int k = want.lo; same && k < want.hi; ++k) same = same_bits(got[i].step[k], want.step[k]);
                        if (!same && ++failures <= 20) {
                            std::printf("FAIL %s: frames %d -> %d, record %zu of a span of %zu\n", name, a, b,
                                        first + i, count);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace

int main() {
    std::vector<DateTime> records;
    for (int i = 0; i < 120; ++i) {
        records.push_back(jd_to_datetime(2441317.5 + i * 137.123456789));   // 1972 to 2017
    }
    for (int year : {-200000, -5000, 1800, 2100, 2500, 9000, 200000}) records.emplace_back(year, 3, 1, 7, 30);
    for (int k = -4; k <= 4; ++k) {
        DateTime d(2020, 3, 20);
        d.gmst = k * 1.5707963267948966;
        records.push_back(d);
    }
    check("baseline", tellurix::chain_steps_many_baseline, records);
#if TELLURIX_X86_DISPATCH
    if (tellurix::cpu_has_avx2()) {
        check("avx2", tellurix::chain_steps_many_avx2, records);
    } else {
        std::printf("no AVX2 on this processor: its build not checked\n");
    }
#endif
    if (failures != 0) {
        std::printf("%d failures\n", failures);
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
