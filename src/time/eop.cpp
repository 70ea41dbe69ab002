#include "eop.hpp"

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

// The rows after which a leap second takes effect, that is the rows i such
// that 0h UTC of day i + 1 is a step of TAI-UTC, with the size of that step
// (s), in increasing order after a first entry that matches no row.  Worked
// out by the compiler from the leap-second table.  A step on the first day
// of the table or after its last day has no pair of rows around it and is
// left out.
//
// So that the lookup takes no search, the rows are also indexed by blocks
// of 128 days: the entry of the block that holds row i, or 0.  The leap
// seconds so far are at least six months apart (at the end of June or of
// December), so no block holds two; should one ever, the build stops here.
// 27 rows and 160 blocks in place of a step for every one of the 20,000
// rows, for the same lookup time.
constexpr int kBlockShift = 7;
constexpr int kBlockCount = ((kEopRowCount - 1) >> kBlockShift) + 1;

struct LeapStepRows {
    int row[kLeapSecondRowCount];
    double step[kLeapSecondRowCount];
    unsigned char entry_of_block[kBlockCount];
};

constexpr LeapStepRows leap_step_rows() {
    LeapStepRows steps{};
    steps.row[0] = -1;
    int n = 1;
    for (int k = 1; k < kLeapSecondRowCount; ++k) {
        const double step_row = kLeapStepJd[k] - MJD_OFFSET_DAYS - kFirstMjd;  // row of the step day
        if (step_row >= 1.0 && step_row <= kEopRowCount - 1) {
            const int row = static_cast<int>(step_row) - 1;
            // A second step in one block cannot be indexed: stop the build.
            if (steps.entry_of_block[row >> kBlockShift] != 0) throw "two leap seconds within 128 days";
            steps.row[n] = row;
            steps.step[n] = kLeapTaiMinusUtcS[k] - kLeapTaiMinusUtcS[k - 1];
            steps.entry_of_block[row >> kBlockShift] = static_cast<unsigned char>(n);
            ++n;
        }
    }
    return steps;
}

constexpr LeapStepRows kLeapStepRows = leap_step_rows();

// The leap second taking effect at 0h of day i + 1 (s), or 0, for a row
// 0 <= i < kEopRowCount.
double leap_step_after_row(int i) {
    const int k = kLeapStepRows.entry_of_block[i >> kBlockShift];
    return kLeapStepRows.row[k] == i ? kLeapStepRows.step[k] : 0.0;
}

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
        (1 - f) * kEopUt1MinusUtcS[i] + f * (kEopUt1MinusUtcS[j] - leap_step_after_row(i));
    return v;
}

}  // namespace tellurix
