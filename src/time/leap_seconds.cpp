#include "leap_seconds.hpp"

#include <cstddef>
#include <vector>

namespace tellurix {
namespace {

#include "leap_second_table.inc"

struct LeapSecondTable {
    std::vector<double> step_jd;        // UTC Julian date (0h UTC) from which the row applies
    std::vector<double> tai_minus_utc;  // s
};

// Copied from the compiled-in rows when the library is loaded and never
// written afterwards.
const LeapSecondTable kTable{
    std::vector<double>(kLeapStepJd, kLeapStepJd + kLeapSecondRowCount),
    std::vector<double>(kLeapTaiMinusUtcS, kLeapTaiMinusUtcS + kLeapSecondRowCount),
};

}  // namespace

double lookup_tai_minus_utc(double jd_utc) {
    // Scan from the newest row: most instants of interest are recent.
    const double* step = kTable.step_jd.data();
    const double* value = kTable.tai_minus_utc.data();
    for (std::size_t i = kTable.step_jd.size() - 1; i > 0; --i) {
        if (jd_utc >= step[i]) return value[i];
    }
    return value[0];
}

int leap_second_rows() { return kLeapSecondRowCount; }

double leap_second_step_jd(int k) { return kLeapStepJd[k]; }

double leap_second_step(int k) { return kLeapTaiMinusUtcS[k] - kLeapTaiMinusUtcS[k - 1]; }

}  // namespace tellurix
