// Pole coordinates and UT1-UTC from a daily Earth-orientation table, one row
// per day at 0h UTC: the built-in table, from 1972-01-01 (MJD 41317), IERS
// 20 C04 where observed, then IERS Bulletin A up to the end of its
// predictions (data/README.md gives the span and the first predicted day);
// or a table of the user's (EopTable), made from the same IERS files or
// from arrays, with the leap seconds built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tellurix {

struct EopValues {
    double px;             // arcsec
    double py;             // arcsec
    double ut1_minus_utc;  // s
};

// Linear interpolation between the daily rows at a UTC modified Julian date.
// The row is computed from the date, never searched.  Across a leap second
// the +1 s step of UT1-UTC is taken out before interpolating, so UT1 runs
// smoothly through the last day before the step.  Before the first row and
// after the last, the nearest end row's pole and UT1-TAI hold: UT1-UTC is
// that row's plus the leap seconds between its day and the instant, so UT1
// stays continuous across a leap second outside the table.
EopValues interpolate_eop(double mjd_utc);

// Where a value comes from, in increasing order of uncertainty: the rows
// that keep tellurix's reference values, IERS 20 C04, IERS Bulletin A rapid
// values, Bulletin A predictions; then instants before the first row and
// after the last, which take that row's pole and UT1-TAI.  The first four are the
// sources of rows.
enum class EopSource : std::int8_t { reference = 0, c04 = 1, rapid = 2, predicted = 3, before = 4, after = 5 };

// A table refused: the message, and the index of the row it concerns (or -1).
struct EopTableError : std::invalid_argument {
    EopTableError(const std::string& message, std::ptrdiff_t row_index)
        : std::invalid_argument(message), row(row_index) {}
    std::ptrdiff_t row;
};

// MJD 41317, 1972-01-01: UTC with whole leap seconds, the first day a table
// may have.
inline constexpr std::int32_t kEopEarliestMjd = 41317;
// No such day in a table (a part it does not have).
inline constexpr std::int32_t kNoMjd = INT32_MIN;

// A daily table, read-only once made: its own copy of the rows, each with
// the leap second (s) that takes effect at the end of its day.
class EopTable {
public:
    struct Row {
        double px, py, ut1_minus_utc, leap_step_after;
    };

    // Rows first_mjd, first_mjd + 1, ... of count values each (pole in
    // arcsec, UT1-UTC in s), one source per row, and the text that says
    // where they come from.  Throws EopTableError, naming the row, for a
    // value that is not finite, a pole coordinate beyond kMaxPoleArcsec or a
    // UT1-UTC beyond kMaxUt1MinusUtcS, a source that is not a row's, days
    // outside 1972-01-01 to MJD 2^31 - 2, and a UT1-UTC that does not jump by
    // about +1 s exactly at the built-in leap seconds or that changes by
    // more than kMaxUt1DailyChangeS from one day to the next otherwise.
    EopTable(std::int64_t first_mjd, std::size_t count, const double* px, const double* py,
             const double* ut1_minus_utc, const EopSource* source, std::string description);
    // A table of no rows, which no lookup may be given (the state of a value
    // that was never made; the Python face refuses it wherever it is used).
    EopTable() = default;

    std::int32_t first_mjd() const { return first_mjd_; }
    std::int32_t last_mjd() const { return first_mjd_ + static_cast<std::int32_t>(rows_.size()) - 1; }
    std::size_t size() const { return rows_.size(); }
    const Row& row(std::size_t i) const { return rows_[i]; }
    EopSource source(std::size_t i) const { return sources_[i]; }
    const std::string& description() const { return description_; }

    // The last C04 day, the first rapid and the first predicted day (kNoMjd
    // where the table has none).
    std::int32_t last_c04_mjd() const;
    std::int32_t first_rapid_mjd() const;
    std::int32_t first_predicted_mjd() const;

    // Since 1972 the length of day has exceeded 86400 SI seconds by at most
    // about 4 ms, so apart from the leap seconds UT1-UTC changes by less
    // than this from one day to the next (s).
    static constexpr double kMaxUt1DailyChangeS = 0.01;
    // UTC keeps |UT1-UTC| below 0.9 s (ITU-R TF.460-6); a value beyond 1 s
    // is not UT1-UTC (s).
    static constexpr double kMaxUt1MinusUtcS = 1.0;
    // The pole has stayed within about 0.6 arcsec of the IERS reference pole
    // since observations began (IERS 20 C04), drifting some 4 mas a year: a
    // coordinate beyond this is in another unit or not a pole (arcsec).
    static constexpr double kMaxPoleArcsec = 3.0;

private:
    std::int32_t first_mjd_ = kEopEarliestMjd;
    std::vector<Row> rows_;
    std::vector<EopSource> sources_;
    std::string description_;
};

// The same interpolation on a table of the user's: the same operations in
// the same order, so equal rows give the same bits.
EopValues interpolate_eop(const EopTable& table, double mjd_utc);

// The source of the value that interpolate_eop gives at mjd_utc: the row's
// at 0h of a day, the less certain of the two rows' in between; before and
// after outside the table.  Inline: derive asks it of every instant.
inline EopSource eop_source_at(const EopTable& table, double mjd_utc) {
    if (!(mjd_utc >= table.first_mjd())) return EopSource::before;  // NaN too, which no instant has
    if (mjd_utc > table.last_mjd()) return EopSource::after;
    // 41317 <= mjd_utc <= last_mjd < 2^31 - 1: truncation is the day, and fits.
    const auto day = static_cast<std::int32_t>(mjd_utc);
    const auto i = static_cast<std::size_t>(day - table.first_mjd());  // the row of the day
    const EopSource s = table.source(i);
    if (mjd_utc == day) return s;  // 0h of a day: that row alone
    const EopSource t = table.source(i + 1);
    return static_cast<int>(t) > static_cast<int>(s) ? t : s;
}

// The built-in table as an EopTable (its sources, span and description),
// made on first use.
const EopTable& builtin_eop_table();

// The day of the last built-in leap second (MJD), and the expiry date that
// the IERS leap-second file of the built-in table states (ISO 8601).
std::int32_t last_leap_second_mjd();
const char* leap_seconds_expire_iso();

// The ISO 8601 date (YYYY-MM-DD) of an MJD of the table range.
std::string iso_date_of_mjd(std::int32_t mjd);

}  // namespace tellurix
