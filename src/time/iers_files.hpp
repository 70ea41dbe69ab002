// The IERS Earth-orientation files, read and checked: the IERS 20 C04
// series (eopc04.1962-now) and IERS Bulletin A in the finals2000A format
// (finals2000A.all), combined into a daily table.  tools/refresh_eop.py makes
// the built-in table with this code (through tellurix_np), and a user's
// EopTable is made with it from the files they have.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "eop.hpp"

namespace tellurix {

// A file refused: the message names the file and, for its contents, the
// line.  cannot_read: the file could not be opened or read (else its
// contents are refused).
struct IersFileError : std::runtime_error {
    IersFileError(const std::string& message, bool cannot_read_file)
        : std::runtime_error(message), cannot_read(cannot_read_file) {}
    bool cannot_read;
};

// The largest input: the C04 series from 1962 is about 5.2 MB and grows by
// about 70 kB a year; anything larger is not one of the IERS files and is
// refused before it is read.
inline constexpr std::int64_t kIersMaxInputBytes = 64 * 1024 * 1024;

// Bulletin A predicts a year ahead: its predictions run 365 days or more
// from the first predicted day (372 in the file of 2026-12-14).  A file
// whose predictions stop more than 15 days short of a year has been cut.
inline constexpr std::int32_t kMinPredictedDays = 365 - 15;

// Bulletin A's rapid values fill the days between the end of C04 (about a
// month behind the release) and the first predicted day.  A longer stretch
// means a C04 file much older than the finals file.
inline constexpr std::int32_t kMaxRapidDays = 120;

// A file to read: its path as the file system takes it, and its name as
// messages and the table's description show it (the path, with any bytes
// that are not text escaped).
struct IersFile {
    std::string path;
    std::string name;
};

// The table of finals2000A.all alone (its rapid values, then its
// predictions), or, with a C04 file, C04 from 1972-01-01 to its last day and
// Bulletin A after it.  Every line of each file must parse (fields that are
// not copied too), the days must be consecutive at 0h UTC with their
// calendar dates matching their MJDs, the finals file must be whole (it
// ends with days without values, and its predictions reach at least
// kMinPredictedDays days), and the rows pass the checks of EopTable (the
// leap seconds, the ranges of the values).  Throws IersFileError naming the
// file and, where a line is at fault, the line.  c04 may be null.
EopTable eop_table_from_iers_files(const IersFile& finals, const IersFile* c04);

}  // namespace tellurix
