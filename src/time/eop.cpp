#include "eop.hpp"

#include <array>

#include "constants.hpp"
#include "lanes.hpp"

namespace tellurix {
namespace {

#include "eop_table.inc"
#include "leap_second_table.inc"

constexpr double kFirstMjd = kEopFirstMjd;
constexpr double kLastMjd = kEopFirstMjd + kEopRowCount - 1;

EopValues row_values(int i) {
    return {kEopPxArcsec[i], kEopPyArcsec[i], kEopUt1MinusUtcS[i]};
}

// Element i: the change of TAI-UTC (s) from 0h UTC of row i to 0h UTC of
// row i + 1, that is the leap second taking effect at 0h of day i + 1, or 0.
// Worked out by the compiler from the leap-second table, so that the lookup
// reads it by index.  A step on the first day of the table or after its last
// day has no pair of rows around it and is left out.
constexpr std::array<double, kEopRowCount> leap_steps_after_rows() {
    std::array<double, kEopRowCount> steps{};
    for (int k = 1; k < kLeapSecondRowCount; ++k) {
        const double step_row = kLeapStepJd[k] - MJD_OFFSET_DAYS - kFirstMjd;  // row of the step day
        if (step_row >= 1.0 && step_row <= kEopRowCount - 1) {
            steps[static_cast<int>(step_row) - 1] += kLeapTaiMinusUtcS[k] - kLeapTaiMinusUtcS[k - 1];
        }
    }
    return steps;
}

constexpr std::array<double, kEopRowCount> kLeapStepAfterRow = leap_steps_after_rows();

}  // namespace

EopValues interpolate_eop(double mjd_utc) {
    // Outside the table the end rows hold; the negated tests also send NaN to
    // row 0, so no index is ever formed from a value outside the table.
    if (!(mjd_utc > kFirstMjd)) return row_values(0);
    if (!(mjd_utc < kLastMjd)) return row_values(kEopRowCount - 1);

    const double d = floor_exact(mjd_utc);
    const int i = static_cast<int>(d - kFirstMjd);  // 0 <= i <= row_count - 2
    const double f = mjd_utc - d;                    // fraction of the UTC day
    const int j = i + 1;

    EopValues v;
    v.px = (1 - f) * kEopPxArcsec[i] + f * kEopPxArcsec[j];
    v.py = (1 - f) * kEopPyArcsec[i] + f * kEopPyArcsec[j];
    v.ut1_minus_utc =
        (1 - f) * kEopUt1MinusUtcS[i] + f * (kEopUt1MinusUtcS[j] - kLeapStepAfterRow[i]);
    return v;
}

}  // namespace tellurix
