#include "eop.hpp"


#include "constants.hpp"
#include "lanes.hpp"
#include "leap_seconds.hpp"

namespace tellurix {
namespace {

#include "eop_table.inc"

constexpr double kFirstMjd = kEopFirstMjd;
constexpr double kLastMjd = kEopFirstMjd + kEopRowCount - 1;

EopValues row_values(int i) {
    return {kEopPxArcsec[i], kEopPyArcsec[i], kEopUt1MinusUtcS[i]};
}

// Change of TAI-UTC (s) from 0h UTC of row i to 0h UTC of row i + 1.
double leap_step_after_row(int i) {
    const double jd_row = MJD_OFFSET_DAYS + (kFirstMjd + i);
    return tai_minus_utc_change(jd_row, jd_row + 1.0);
}

}  // namespace

EopTable eop_table() {
    return {kEopFirstMjd, kEopRowCount, kEopPxArcsec, kEopUt1MinusUtcS, kEopPyArcsec};
}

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
