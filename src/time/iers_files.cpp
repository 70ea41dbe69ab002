/*
 * Turns one or two IERS text files into a checked EopTable. Each file is read whole, split into
 * numbered lines and parsed into a DailyValues, a run of consecutive days that also remembers the
 * line each day came from. eop_table_from_iers_files then takes C04 from the first allowed day up
 * to its last day, Bulletin A from the day after, and hands the joined columns to the EopTable
 * constructor. The remembered lines let a row refused there be reported as file and line. Failures
 * leave as IersFileError, with true as the second argument where the system could not read the
 * file and false where its content is refused.
 */
#include "iers_files.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "calendar.hpp"

namespace tellurix {
namespace {

// Being noreturn, it can end a branch that has no value to give, as the catch block at the end of
// eop_table_from_iers_files does.
[[noreturn]] void refuse(const std::string& message) { throw IersFileError(message, false); }

// The whole file, refused by its size before it is read if it is a regular
// file larger than the limit; anything else (a pipe, a device) is read up to
// one byte more than the limit.  Every byte must be ASCII.
std::string read_ascii_file(const IersFile& file) {
    const std::string& path = file.name;  // as messages show it
    std::FILE* fh = std::fopen(file.path.c_str(), "rb");
    if (fh == nullptr) throw IersFileError(file.name + ": cannot read: " + std::strerror(errno), true);
    // Closes the file on each way out, including the throws below, so no refusal leaks the handle.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{fh};
    // A directory opens, and its size reads as anything; reading it is what fails.
    struct stat status;
    if (fstat(fileno(fh), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw IersFileError(file.name + ": cannot read: " + std::strerror(EISDIR), true);
    }
    std::string data;
    // Where seeking fails, as on a pipe, the size test is skipped and the limit in the read loop
    // does the work. A size of -1 from ftell passes both tests below and only costs the
    // reservation.
    if (std::fseek(fh, 0, SEEK_END) == 0) {
        const long size = std::ftell(fh);
        if (size > kIersMaxInputBytes) {
            refuse(path + ": " + std::to_string(size) + " bytes, more than the " + std::to_string(kIersMaxInputBytes) +
                   " bytes read of an IERS file (not an IERS file?)");
        }
        if (size > 0) data.reserve(static_cast<std::size_t>(size));
        std::rewind(fh);
    }
    // Drops any error or end-of-file mark the seeks left, so that the ferror test after the loop
    // speaks of the reads alone.
    clearerr(fh);
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, fh);
        data.append(buffer, n);
        // Tested after every block, which also stops a stream without a size and a file that has
        // grown since its size was taken.
        if (static_cast<std::int64_t>(data.size()) > kIersMaxInputBytes) {
            refuse(path + ": more than the " + std::to_string(kIersMaxInputBytes) +
                   " bytes read of an IERS file (not an IERS file?)");
        }
        // A short block means either the end of the file or a read error; ferror below tells the
        // two apart.
        if (n < sizeof buffer) break;
    }
    if (std::ferror(fh)) throw IersFileError(path + ": cannot read: " + std::strerror(errno), true);
    // The OR of all bytes has its top bit set exactly when at least one byte is 0x80 or more. The
    // slower search below, which finds the offset (from 0) of the first such byte, therefore runs
    // only when there is something to report.
    unsigned char any_high = 0;
    for (char c : data) any_high |= static_cast<unsigned char>(c);
    if (any_high & 0x80) {
        for (std::size_t k = 0; k < data.size(); ++k) {
            if (static_cast<unsigned char>(data[k]) >= 0x80) {
                refuse(path + ": cannot read: byte " + std::to_string(k) + " is not ASCII (not an IERS file?)");
            }
        }
    }
    return data;
}

// A place in a file, made into "path:line" text only for a message.
struct Where {
    // A reference, not a copy: a Where must not outlive the string it names. The readers bind it
    // to file.name, which lasts for the whole call.
    const std::string& path;
    int line;
};
std::string operator+(const Where& w, const char* text) { return w.path + ":" + std::to_string(w.line) + text; }
std::string operator+(const Where& w, const std::string& text) { return w + text.c_str(); }

// Calls line(number, text) for each line (ends: \n, \r\n or \r), counted
// from 1.
template <class F>
void for_each_line(const std::string& data, F&& line) {
    // The views passed to line point into data and are valid only as long as it is. A last line
    // without an end is still passed, an end at the very end of the data adds no empty line, and
    // empty data makes no call.
    std::size_t start = 0;
    int number = 0;
    while (start < data.size()) {
        std::size_t end = start;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r') ++end;
        line(++number, std::string_view(data).substr(start, end - start));
        start = end + 1;
        if (end < data.size() && data[end] == '\r' && start < data.size() && data[start] == '\n') ++start;
    }
}

// The same ASCII characters that Python's str.isspace accepts, less \n and \r, which for_each_line
// has already removed.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || (c >= 0x1c && c <= 0x1f); }

// The result is a view into the same text, empty if the text is all whitespace.
std::string_view stripped(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The whitespace-separated fields of a line into fields[0 .. max - 1];
// returns how many there are (all of them, also past max).
std::size_t split_fields(std::string_view s, std::string_view* fields, std::size_t max) {
    // Counting goes on past max so that the caller can tell a line with too many fields from a
    // right one: 22 fields give 22, not 21. With fewer than max, the entries from count on are
    // left as they were.
    std::size_t count = 0, k = 0;
    while (k < s.size()) {
        while (k < s.size() && is_space(s[k])) ++k;
        const std::size_t start = k;
        while (k < s.size() && !is_space(s[k])) ++k;
        if (k > start) {
            if (count < max) fields[count] = s.substr(start, k - start);
            ++count;
        }
    }
    return count;
}

// Python's repr of a short ASCII text, as the messages quote a field.
std::string quoted(std::string_view s) {
    // As in Python, double quotes are used only for a text that has a single quote and no double
    // quote; otherwise single quotes, with any inside escaped.
    const bool double_quotes = s.find('\'') != std::string_view::npos && s.find('"') == std::string_view::npos;
    const char q = double_quotes ? '"' : '\'';
    std::string out(1, q);
    for (char c : s) {
        // The text is ASCII, checked by read_ascii_file, so c is never negative and the test
        // against 0x20 catches control characters only.
        if (c == q || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out + q;
}

// An empty text is not a number. This is what makes decimal_value refuse ".5" and "5.", which lack
// digits on one side of the point.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A fixed-point field, [+-]digits.digits: its value, correctly rounded (as
// the C++ compiler rounds the same digits written in data/eop_daily.csv).
double decimal_value(std::string_view field, const char* label, const Where& where) {
    const std::string_view text = stripped(field);
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    const std::size_t point = body.find('.');
    // The tests also turn away a second sign, a second point, an exponent and inner spaces, since
    // each leaves a non-digit in one of the two parts. The missing point is tested first, because
    // the substr calls need a real position.
    if (point == std::string_view::npos || !all_digits(body.substr(0, point)) || !all_digits(body.substr(point + 1))) {
        refuse(where + ": " + label + " is not a decimal number: " + quoted(text));
    }
    // Up to 15 digits (below 2^53) over a power of ten up to 10^22: both
    // exact, so the one division rounds the decimal value correctly.
    const std::string_view whole = body.substr(0, point), fraction = body.substr(point + 1);
    double x = 0.0;
    if (whole.size() + fraction.size() <= 15) {
        // For "-0.0123456" the digits give n = 123456 and seven decimals give scale = 10^7, so x =
        // 0.0123456; the sign is put back at the end. Leading zeros count towards the 15 digits,
        // which only sends a few more fields to the other branch.
        std::int64_t n = 0;
        for (char c : whole) n = n * 10 + (c - '0');
        for (char c : fraction) n = n * 10 + (c - '0');
        double scale = 1.0;
        for (std::size_t k = 0; k < fraction.size(); ++k) scale *= 10.0;
        x = static_cast<double>(n) / scale;
    } else {
        // The body is already known to be digits, a point and digits, so the whole of it is read
        // and only the range can fail. Unlike strtod, from_chars does not depend on the locale.
        const auto read = std::from_chars(body.data(), body.data() + body.size(), x, std::chars_format::fixed);
        if (read.ec != std::errc()) refuse(where + ": " + label + " is out of range: " + quoted(text));
    }
    // Zero without a sign, as data/eop_daily.csv writes it.
    if (x == 0.0) return 0.0;
    // The text cannot be empty here, as at least one digit was required on each side of the point.
    return text.front() == '-' ? -x : x;
}

// A whole number, [+-]digits with an optional point and zeros.
std::int64_t whole_number(std::string_view field, const char* label, const Where& where) {
    const std::string_view text = stripped(field);
    std::string_view body = text;
    const bool negative = !body.empty() && body.front() == '-';
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    const std::size_t point = body.find('.');
    // Without a point, find gives npos and substr takes the whole body. So "41317" and "41317.00"
    // both give 41317, "5." gives 5, and "12.5" is refused by the zeros test below.
    const std::string_view digits = body.substr(0, point);
    bool ok = all_digits(digits);
    if (ok && point != std::string_view::npos) {
        for (char c : body.substr(point + 1)) ok = ok && c == '0';
    }
    if (!ok) refuse(where + ": " + label + " is not a whole number: " + quoted(text));
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Tested at each digit, not after the loop: value is at most 10^9 before the next
        // multiplication, so it cannot overflow 64 bits however long the field is.
        if (value > 1000000000) refuse(where + ": " + label + " is out of range: " + quoted(text));
    }
    return negative ? -value : value;
}

std::string two_digits(std::int64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(v));
    return text;
}

// The calendar date must exist and be the day of the MJD.
void check_date(std::int64_t mjd, std::int64_t year, std::int64_t month, std::int64_t day, const Where& where) {
    // A lambda, so that the text is built only when a date is refused.
    const auto date = [&] { return std::to_string(year) + "-" + two_digits(month) + "-" + two_digits(day); };
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // The month is tested before it indexes kDays, and || stops at the first true part, so the
    // index stays within 0 to 11.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
        refuse(where + ": no such date: " + date());
    }
    // 0h UTC of MJD m lies on the civil day of Julian day number m + 2400001.
    const CalendarDate d = calendar_date_from_day_number(mjd + 2400001);
    // Catches a date and an MJD that are each valid but disagree, such as after a shifted column.
    // MJD 41317 gives day number 2441318, which is 1972-01-01.
    if (d.year != year || d.month != month || d.day != day) refuse(where + ": date " + date() + " is not MJD " + std::to_string(mjd));
}

// A repeated day counts as out of order. The rule matters beyond the message: DailyValues finds a
// day's row by subtraction, which is right only if no day is missing or doubled.
void check_next_day(std::int64_t prev, std::int64_t mjd, const Where& where) {
    if (mjd != prev + 1) {
        refuse(where + ": MJD " + std::to_string(mjd) + " follows MJD " + std::to_string(prev) + ": days " +
               (mjd > prev + 1 ? "missing" : "out of order") + " (rows must be consecutive days)");
    }
}

// Consecutive daily values from first_mjd, with the line each comes from.
struct DailyValues {
    // The five vectors grow together, one entry per day, and the entry of day m is at m -
    // first_mjd. line_of does not check its day, so callers must pass one for which has is true.
    // An empty series has no day at all.
    std::int64_t first_mjd = 0;
    std::vector<double> px, py, ut1_minus_utc;
    std::vector<EopSource> source;
    std::vector<int> line;
    int line_of(std::int64_t mjd) const { return line[static_cast<std::size_t>(mjd - first_mjd)]; }
    std::int64_t last_mjd() const { return first_mjd + static_cast<std::int64_t>(px.size()) - 1; }
    bool has(std::int64_t mjd) const { return !px.empty() && mjd >= first_mjd && mjd <= last_mjd(); }
};

// In the order of fields 5 to 20 of a line, and used only to name a field in a message.
const char* const kC04ValueColumns[16] = {
    "x (\")", "y (\")", "UT1-UTC (s)", "dX (\")", "dY (\")", "xrt (\"/day)", "yrt (\"/day)", "LOD (s)",
    "x Er", "y Er", "UT1-UTC Er", "dX Er", "dY Er", "xrt Er", "yrt Er", "LOD Er"};

// IERS 20 C04 (the format of its ReadMe): every data line has 21 fields,
// year, month, day, hour, MJD, then x, y, UT1-UTC and 13 further values and
// errors; lines starting with '#' are its header.
DailyValues read_c04(const IersFile& file) {
    const std::string data = read_ascii_file(file);
    const std::string& path = file.name;
    DailyValues v;
    std::int64_t prev = 0;
    for_each_line(data, [&](int n, std::string_view line) {
        // A line that is not blank has a first character, so front is valid. Only a '#' in the
        // first column marks a header; one after spaces is read as data and refused.
        if (stripped(line).empty() || line.front() == '#') return;
        const Where where{path, n};
        std::string_view fields[21];
        const std::size_t count = split_fields(line, fields, 21);
        if (count != 21) refuse(where + ": expected 21 fields, found " + std::to_string(count) + " (truncated line?)");
        const std::int64_t year = whole_number(fields[0], "year", where);
        const std::int64_t month = whole_number(fields[1], "month", where);
        const std::int64_t day = whole_number(fields[2], "day", where);
        const std::int64_t hour = whole_number(fields[3], "hour", where);
        const std::int64_t mjd = whole_number(fields[4], "MJD", where);
        double values[16];
        // All 16 are parsed though only the first three are kept, so that damage anywhere in the
        // line refuses it.
        for (int k = 0; k < 16; ++k) values[k] = decimal_value(fields[5 + k], kC04ValueColumns[k], where);
        if (hour != 0) refuse(where + ": row at " + std::to_string(hour) + "h UTC, expected 0h");
        check_date(mjd, year, month, day, where);
        // The first data line fixes where the series starts; prev means something only from the
        // second on.
        if (v.px.empty()) {
            v.first_mjd = mjd;
        } else {
            check_next_day(prev, mjd, where);
        }
        prev = mjd;
        v.px.push_back(values[0]);
        v.py.push_back(values[1]);
        v.ut1_minus_utc.push_back(values[2]);
        v.source.push_back(EopSource::c04);
        v.line.push_back(n);
    });
    if (v.px.empty()) refuse(path + ": no data lines");
    return v;
}

// IERS Bulletin A, finals2000A format (fixed columns, its ReadMe): the days
// that have values.  Columns used: 1-6 date (two-digit year), 8-15 MJD, 17
// polar-motion flag, 19-27 PM-x, 38-46 PM-y, 58 UT1 flag, 59-68 UT1-UTC
// (with their error columns, which must parse).  Flags are I (IERS rapid)
// or P (prediction); the file ends with days that have neither.
DailyValues read_finals(const IersFile& file) {
    const std::string data = read_ascii_file(file);
    const std::string& path = file.name;
    DailyValues v;
    std::int64_t prev = 0, last_day = 0;
    int days = 0, last_line = 0, ended_at = 0;  // ended_at: line of the first day without values
    for_each_line(data, [&](int n, std::string_view line) {
        if (stripped(line).empty()) return;
        const Where where{path, n};
        if (line.size() < 15) refuse(where + ": line too short for a date and MJD (truncated line?)");
        // Offsets here are the column numbers less one. The fields may be padded with spaces, as
        // whole_number strips them. The MJD, not the two digits, decides the century: 24 with MJD
        // 60310 is 2024, 73 with MJD 41684 is 1973.
        const std::int64_t yy = whole_number(line.substr(0, 2), "year", where);
        const std::int64_t month = whole_number(line.substr(2, 2), "month", where);
        const std::int64_t day = whole_number(line.substr(4, 2), "day", where);
        const std::int64_t mjd = whole_number(line.substr(7, 8), "MJD", where);
        // Two-digit years: 19yy up to MJD 51543 (1999-12-31), 20yy from 51544.
        check_date(mjd, yy + (mjd <= 51543 ? 1900 : 2000), month, day, where);
        if (days > 0) check_next_day(prev, mjd, where);
        prev = last_day = mjd;
        ++days;
        last_line = n;
        // Such a day has passed the date and order checks above but gets no entry in v. A line of
        // exactly 15 characters is allowed: substr at its end gives an empty view.
        if (stripped(line.substr(15)).empty()) {
            if (ended_at == 0) ended_at = n;
            return;
        }
        // Column 78 is the last of the UT1-UTC error. With this length assured, the fixed offsets
        // below all lie within the line.
        if (line.size() < 78) {
            refuse(where + ": line ends at column " + std::to_string(line.size()) +
                   ", before the UT1-UTC columns (truncated line?)");
        }
        const char pm_flag = line[16], ut1_flag = line[57];
        if ((pm_flag != 'I' && pm_flag != 'P') || (ut1_flag != 'I' && ut1_flag != 'P')) {
            refuse(where + ": flags " + quoted(line.substr(16, 1)) + " and " + quoted(line.substr(57, 1)) +
                   ", expected I or P");
        }
        // Without this, a later day with values would be stored right after the last one before
        // the gap, and the day-to-row subtraction would give the wrong row.
        if (ended_at != 0) refuse(where + ": values after the day without values at line " + std::to_string(ended_at));
        // The three errors are parsed and dropped; they are read only so that a damaged or shifted
        // line is refused.
        decimal_value(line.substr(27, 9), "error of PM-x", where);
        decimal_value(line.substr(46, 9), "error of PM-y", where);
        decimal_value(line.substr(68, 10), "error of UT1-UTC", where);
        const double px = decimal_value(line.substr(18, 9), "PM-x", where);
        const double ut1 = decimal_value(line.substr(58, 10), "UT1-UTC", where);
        const double py = decimal_value(line.substr(37, 9), "PM-y", where);
        if (v.px.empty()) v.first_mjd = mjd;
        v.px.push_back(px);
        v.py.push_back(py);
        v.ut1_minus_utc.push_back(ut1);
        // One source covers the whole row, so a day counts as predicted if either its pole or its
        // UT1-UTC is.
        v.source.push_back(pm_flag == 'P' || ut1_flag == 'P' ? EopSource::predicted : EopSource::rapid);
        v.line.push_back(n);
    });
    if (v.px.empty()) refuse(path + ": no day with Bulletin A values");
    // A file cut at the end of a line looks well formed, so the days without values at its end
    // serve as the sign that all of it is there.
    if (ended_at == 0) {
        refuse(path + ": the last day, MJD " + std::to_string(last_day) + " (line " + std::to_string(last_line) +
               "), has values; the file ends with days without values (truncated file?)");
    }
    return v;
}

}  // namespace

EopTable eop_table_from_iers_files(const IersFile& finals_file, const IersFile* c04_file) {
    // Stays empty without a C04 file; the uses of it below are all reached only when there is one.
    DailyValues c04;
    if (c04_file != nullptr) c04 = read_c04(*c04_file);
    const DailyValues finals = read_finals(finals_file);
    const std::string& finals_path = finals_file.name;
    const auto iso = [](std::int64_t mjd) { return iso_date_of_mjd(static_cast<std::int32_t>(mjd)); };
    const auto at_line = [](const std::string& path, int line) { return path + ":" + std::to_string(line); };

    // Bulletin A from the day after the last C04 day, or whole.
    std::int64_t first_finals = finals.first_mjd;
    if (c04_file != nullptr) {
        const std::string& c04_path = c04_file->name;
        // The series may begin before the first allowed day; the earlier rows are left out when
        // the rows are taken below.
        if (!c04.has(kEopEarliestMjd)) {
            refuse(c04_path + ": the series must cover " + iso(kEopEarliestMjd) + " (MJD " +
                   std::to_string(kEopEarliestMjd) + "); it runs from MJD " + std::to_string(c04.first_mjd) + " to " +
                   std::to_string(c04.last_mjd()));
        }
        first_finals = c04.last_mjd() + 1;
        // Both series are consecutive, so having this one day is enough for a join without a gap.
        // Where the two overlap, C04 is used.
        if (!finals.has(first_finals)) {
            refuse(finals_path + ": no Bulletin A values for " + iso(first_finals) + " (MJD " +
                   std::to_string(first_finals) + "), the day after the last C04 day");
        }
    } else if (finals.first_mjd < kEopEarliestMjd) {
        refuse(at_line(finals_path, finals.line_of(finals.first_mjd)) + ": the values begin on " +
               iso(finals.first_mjd) + ", before " + iso(kEopEarliestMjd));
    }
    const std::int64_t last = finals.last_mjd();
    const auto finals_source = [&](std::int64_t mjd) { return finals.source[static_cast<std::size_t>(mjd - finals.first_mjd)]; };
    std::int64_t first_predicted = 0;
    // 0 can stand for "none found" because the search starts at kEopEarliestMjd or later.
    for (std::int64_t m = first_finals; m <= last && first_predicted == 0; ++m) {
        if (finals_source(m) == EopSource::predicted) first_predicted = m;
    }
    if (first_predicted == 0) {
        refuse(finals_path + (c04_file ? ": no predicted days after the last C04 day" : ": no predicted days"));
    }
    // Makes the predicted days one unbroken run to the end, which the count by subtraction below
    // relies on.
    for (std::int64_t m = first_predicted; m <= last; ++m) {
        if (finals_source(m) != EopSource::predicted) {
            refuse(at_line(finals_path, finals.line_of(m)) + ": a rapid value follows the first predicted day, " +
                   iso(first_predicted));
        }
    }
    if (last - first_predicted + 1 < kMinPredictedDays) {
        refuse(at_line(finals_path, finals.line_of(last)) + ": predictions for " +
               std::to_string(last - first_predicted + 1) + " days only, " + iso(first_predicted) + " to " + iso(last) +
               "; Bulletin A predicts a year ahead, and a file with fewer than " + std::to_string(kMinPredictedDays) +
               " predicted days has been cut short");
    }
    // The difference is the number of rapid days between the two: with first_finals 60001 and
    // first_predicted 60011, the ten days 60001 to 60010.
    if (c04_file != nullptr && first_predicted - first_finals > kMaxRapidDays) {
        refuse(at_line(c04_file->name, c04.line_of(c04.last_mjd())) + ": the series ends on " + iso(c04.last_mjd()) +
               ", " + std::to_string(first_predicted - first_finals) + " days before the predictions of " +
               finals_path + " begin: use a C04 file as recent as the finals file");
    }

    const std::int64_t first = c04_file ? kEopEarliestMjd : finals.first_mjd;
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    std::vector<double> px, py, ut1;
    std::vector<EopSource> source;
    px.reserve(count);
    py.reserve(count);
    ut1.reserve(count);
    source.reserve(count);
    // Appends the days a to b, both included and both required to be in from. If from starts at
    // 41315, days 41317 to 41319 give i = 2 and j = 5, three rows.
    const auto take = [&](const DailyValues& from, std::int64_t a, std::int64_t b) {
        const auto i = static_cast<std::size_t>(a - from.first_mjd), j = static_cast<std::size_t>(b - from.first_mjd + 1);
        px.insert(px.end(), from.px.begin() + i, from.px.begin() + j);
        py.insert(py.end(), from.py.begin() + i, from.py.begin() + j);
        ut1.insert(ut1.end(), from.ut1_minus_utc.begin() + i, from.ut1_minus_utc.begin() + j);
        source.insert(source.end(), from.source.begin() + i, from.source.begin() + j);
    };
    // C04 must go in first: entry k of the joined columns has to be day first + k, for the table
    // and for the catch block below.
    if (c04_file != nullptr) take(c04, kEopEarliestMjd, first_finals - 1);
    take(finals, first_finals, last);
    const std::string description =
        c04_file ? "the files " + c04_file->name + ", " + finals_path : "the file " + finals_path;
    try {
        // The constructor copies the rows, so the local vectors may go. Its checks run over the
        // joined rows, so they also cover the change of UT1-UTC from the last C04 day to the first
        // Bulletin A day.
        return EopTable(first, count, px.data(), py.data(), ut1.data(), source.data(), description);
    } catch (const EopTableError& e) {
        // A row refused: the file and the line it comes from.
        if (e.row < 0) refuse(finals_path + ": " + e.what());
        // For a bad change between two days, e.row is the later one, so a jump at the join is
        // reported at the line of the finals file.
        const std::int64_t mjd = first + e.row;
        // Without a C04 file first equals first_finals, so this is false and the null c04_file is
        // not used.
        const bool from_c04 = mjd < first_finals;
        refuse(at_line(from_c04 ? c04_file->name : finals_path, (from_c04 ? c04 : finals).line_of(mjd)) + ": " +
               e.what());
    }
}

}  // namespace tellurix
