#include "eop.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "calendar.hpp"
#include "constants.hpp"
#include "lanes.hpp"
#include "leap_seconds.hpp"

namespace tellurix {
namespace {

#include "eop_table.inc"
#include "leap_second_table.inc"

constexpr double kFirstMjd = kEopFirstMjd;
constexpr double kLastMjd = kEopFirstMjd + kEopRowCount - 1;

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

// The MJD of 0h UTC of the day a leap step of the built-in table takes
// effect (kLeapStepJd[k] ends in .5, so the difference is whole).
std::int32_t leap_step_mjd(int k) { return static_cast<std::int32_t>(kLeapStepJd[k] - MJD_OFFSET_DAYS); }

std::string signed_fixed(double x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%+.*f", decimals, x);
    return text;
}

// The shortest text that reads back as x, with ".0" on a whole number
// written without an exponent (1e+300, 10000000000.0, -1.0000001).
std::string shortest_text(double x) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, x).ptr;
    std::string s(text, end);
    if (s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
    return s;
}

// UT1-UTC at an instant outside a table from the row at its end: the row's
// UT1-TAI held, that is its UT1-UTC plus the leap seconds that take effect
// between the row's day and the instant (TAI-UTC is looked up as the
// pipeline looks it up, at the UTC Julian date mjd + 2400000.5, which is
// exact wherever a leap second is near).  The row's value itself where no
// leap second lies between.
double ut1_minus_utc_held(double row_ut1_minus_utc, double row_mjd, double mjd_utc) {
    const double leap_seconds =
        lookup_tai_minus_utc(mjd_utc + MJD_OFFSET_DAYS) - lookup_tai_minus_utc(row_mjd + MJD_OFFSET_DAYS);
    return leap_seconds == 0.0 ? row_ut1_minus_utc : row_ut1_minus_utc + leap_seconds;
}

// The built-in row i's values at an instant outside the table (row_mjd: the
// row's day).
EopValues held_row_values(int i, double row_mjd, double mjd_utc) {
    return {kEopPxArcsec[i], kEopPyArcsec[i], ut1_minus_utc_held(kEopUt1MinusUtcS[i], row_mjd, mjd_utc)};
}

EopSource builtin_row_source(std::int32_t mjd) {
    for (std::int32_t m : kEopReferenceMjds) {
        if (m == mjd) return EopSource::reference;
    }
    if (mjd <= kEopLastC04Mjd) return EopSource::c04;
    return mjd < kEopFirstPredictedMjd ? EopSource::rapid : EopSource::predicted;
}

}  // namespace

std::string iso_date_of_mjd(std::int32_t mjd) {
    // 0h UTC of MJD m lies on the civil day of Julian day number m + 2400001.
    const CalendarDate d = calendar_date_from_day_number(static_cast<std::int64_t>(mjd) + 2400001);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(d.year), d.month, d.day);
    return text;
}

EopTable::EopTable(std::int64_t first_mjd, std::size_t count, const double* px, const double* py,
                   const double* ut1_minus_utc, const EopSource* source, std::string description)
    : description_(std::move(description)) {
    if (count == 0) throw EopTableError("a table needs at least one row", -1);
    if (first_mjd < kEopEarliestMjd) {
        throw EopTableError("the first row is MJD " + std::to_string(first_mjd) + ", before 1972-01-01 (MJD " +
                                std::to_string(kEopEarliestMjd) + "), the first day of UTC with whole leap seconds",
                            0);
    }
    // The days after the first that a table may have, in 64 bits: the last
    // row's MJD and the one after it must fit 32.
    const std::int64_t room = std::int64_t{INT32_MAX} - 1 - first_mjd;
    if (room < 0 || count - 1 > static_cast<std::uint64_t>(room)) {
        throw EopTableError("the rows run past MJD " + std::to_string(INT32_MAX - 1), -1);
    }
    first_mjd_ = static_cast<std::int32_t>(first_mjd);
    rows_.resize(count);
    sources_.assign(source, source + count);
    const char* names[3] = {"px", "py", "ut1_minus_utc"};
    const double* columns[3] = {px, py, ut1_minus_utc};
    const double bounds[3] = {kMaxPoleArcsec, kMaxPoleArcsec, kMaxUt1MinusUtcS};
    const char* bound_texts[3] = {" arcsec; the pole stays within 3 arcsec of its origin",
                                  " arcsec; the pole stays within 3 arcsec of its origin",
                                  " s; UTC keeps UT1-UTC within 1 s"};
    for (std::size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double x = columns[c][i];
            if (!std::isfinite(x)) {
                throw EopTableError(std::string(names[c]) + " is not a finite number", static_cast<std::ptrdiff_t>(i));
            }
            if (!(std::fabs(x) <= bounds[c])) {
                throw EopTableError(std::string(names[c]) + " is " + shortest_text(x) + bound_texts[c],
                                    static_cast<std::ptrdiff_t>(i));
            }
        }
        const auto code = static_cast<int>(source[i]);
        if (code < static_cast<int>(EopSource::reference) || code > static_cast<int>(EopSource::predicted)) {
            throw EopTableError("source is " + std::to_string(code) +
                                    ", not the source of a row (EOP_REFERENCE, EOP_C04, EOP_RAPID or EOP_PREDICTED)",
                                static_cast<std::ptrdiff_t>(i));
        }
        rows_[i] = {px[i], py[i], ut1_minus_utc[i], 0.0};
    }
    // The built-in leap seconds: the step into day s is taken out after row s - 1.
    for (int k = 1; k < kLeapSecondRowCount; ++k) {
        const std::int64_t row = static_cast<std::int64_t>(leap_step_mjd(k)) - first_mjd - 1;
        if (row >= 0 && row + 1 < static_cast<std::int64_t>(count)) {
            rows_[static_cast<std::size_t>(row)].leap_step_after = kLeapTaiMinusUtcS[k] - kLeapTaiMinusUtcS[k - 1];
        }
    }
    // UT1-UTC jumps by the leap second exactly where one takes effect, and
    // changes little from one day to the next otherwise.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const double expected = rows_[i].leap_step_after;
        const double change = rows_[i + 1].ut1_minus_utc - rows_[i].ut1_minus_utc;
        if (!(std::fabs(change - expected) <= kMaxUt1DailyChangeS)) {
            const std::int32_t day = first_mjd + static_cast<std::int32_t>(i);
            std::string message = "UT1-UTC changes by " + signed_fixed(change, 7) + " s from " + iso_date_of_mjd(day) +
                                  " to " + iso_date_of_mjd(day + 1);
            if (expected != 0.0) {
                message += ", where the leap second of " + iso_date_of_mjd(day + 1) + " should make it jump by about " +
                           signed_fixed(expected, 0) + " s";
            } else {
                message += ", more than 0.01 s without a leap second";
                if (std::fabs(change) > 0.5) {
                    message += "; " + iso_date_of_mjd(day + 1) +
                               " is not a leap second built into tellurix (a new leap second needs a new "
                               "release of tellurix)";
                }
            }
            throw EopTableError(message, static_cast<std::ptrdiff_t>(i + 1));
        }
    }
}

namespace {

std::int32_t first_mjd_of(const EopTable& t, EopSource s, bool last) {
    std::int32_t found = kNoMjd;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t.source(i) == s) {
            found = t.first_mjd() + static_cast<std::int32_t>(i);
            if (!last) break;
        }
    }
    return found;
}

}  // namespace

std::int32_t EopTable::last_c04_mjd() const { return first_mjd_of(*this, EopSource::c04, true); }
std::int32_t EopTable::first_rapid_mjd() const { return first_mjd_of(*this, EopSource::rapid, false); }
std::int32_t EopTable::first_predicted_mjd() const { return first_mjd_of(*this, EopSource::predicted, false); }

EopValues interpolate_eop(const EopTable& table, double mjd_utc) {
    // As the built-in lookup below, with the table's rows.
    const double first = table.first_mjd();
    const double last = table.last_mjd();
    if (!(mjd_utc > first)) {
        const EopTable::Row& r = table.row(0);
        return {r.px, r.py, ut1_minus_utc_held(r.ut1_minus_utc, first, mjd_utc)};
    }
    if (!(mjd_utc < last)) {
        const EopTable::Row& r = table.row(table.size() - 1);
        return {r.px, r.py, ut1_minus_utc_held(r.ut1_minus_utc, last, mjd_utc)};
    }
    const double d = floor_exact(mjd_utc);
    const auto i = static_cast<std::size_t>(d - first);
    const double f = mjd_utc - d;
    const EopTable::Row& a = table.row(i);
    const EopTable::Row& b = table.row(i + 1);
    EopValues v;
    v.px = (1 - f) * a.px + f * b.px;
    v.py = (1 - f) * a.py + f * b.py;
    v.ut1_minus_utc = (1 - f) * a.ut1_minus_utc + f * (b.ut1_minus_utc - a.leap_step_after);
    return v;
}

const EopTable& builtin_eop_table() {
    static const EopTable table = [] {
        std::vector<EopSource> source(kEopRowCount);
        for (int i = 0; i < kEopRowCount; ++i) source[i] = builtin_row_source(kEopFirstMjd + i);
        return EopTable(kEopFirstMjd, kEopRowCount, kEopPxArcsec, kEopPyArcsec, kEopUt1MinusUtcS, source.data(),
                        kEopSourceText);
    }();
    return table;
}

std::int32_t last_leap_second_mjd() { return leap_step_mjd(kLeapSecondRowCount - 1); }

const char* leap_seconds_expire_iso() { return kLeapSecondsExpireIso; }

EopValues interpolate_eop(double mjd_utc) {
    // Outside the table the end rows hold (UT1-TAI, not UT1-UTC); the negated
    // tests also send NaN to row 0, so no index is ever formed from a value
    // outside the table.
    if (!(mjd_utc > kFirstMjd)) return held_row_values(0, kFirstMjd, mjd_utc);
    if (!(mjd_utc < kLastMjd)) return held_row_values(kEopRowCount - 1, kLastMjd, mjd_utc);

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
