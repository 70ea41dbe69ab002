"""Make data/eop_daily.csv, the daily Earth-orientation table compiled into tellurix.

    python tools/refresh_eop.py [--c04 FILE] [--finals FILE] [--leap-seconds FILE]
                                [--out FILE] [--record FILE]

One row per day at 0h UTC, `mjd, px_arcsec, ut1_minus_utc_s, py_arcsec`, from
1972-01-01 (MJD 41317, the first day of UTC with whole leap seconds) to the
last day of the IERS predictions:

- observed days from the IERS 20 C04 series (file eopc04.1962-now; columns
  x, y, UT1-UTC);
- every later day from IERS Bulletin A in finals2000A.all (columns PM-x, PM-y,
  UT1-UTC): first its rapid determinations, then its predictions, about a year
  past the file's date.  The file must be whole: it ends with the days that
  have no values, and its predictions reach at least MIN_PREDICTED_DAYS days
  past the first predicted day.

The defaults are the three files of the installed astropy-iers-data package
(the C04 series, finals2000A.all and the IERS leap-second file
Leap_Second.dat) and data/eop_daily.csv.  Install a newer astropy-iers-data to
get newer data, run this tool, rebuild.  The package is a source for this tool
only: the build and the module read the committed CSV.

Numbers are written as the shortest decimal text of the published values
(the source's own digits less trailing zeros), so the output depends on the
input files alone.  Ten rows keep the values tellurix was defined with
(PINNED_ROWS); they lie within 1.3 milliarcseconds and 60 microseconds of C04.

Everything is checked before anything is written: no input is larger than
MAX_INPUT_BYTES; every line of the three files parses (otherwise the error
names the file and the line); the days are consecutive; UT1-UTC jumps by about
+1 s at 0h of each leap-second day of data/leap_seconds.csv and changes by less
than MAX_UT1_DAILY_CHANGE_S from any other day to the next; the IERS
leap-second file lists exactly the steps of data/leap_seconds.csv.

The record of the sources goes between its marker lines in data/README.md
when the table is data/eop_daily.csv, or into the file named by --record; with
another --out and no --record, no record is written (it is printed).  The
table and the record are written to temporary files beside them, the old
files are copied, and only then are the new files renamed into place; if a
rename fails, the file already replaced is put back.  On any error the exit
status is 1, the message goes to stderr and names the file, and no file is
changed.
"""
import argparse
import os
import re
import stat
import sys
import tempfile
from datetime import date
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
LEAP_SECONDS_CSV = REPO / "data" / "leap_seconds.csv"
DEFAULT_OUT = REPO / "data" / "eop_daily.csv"
DEFAULT_RECORD = REPO / "data" / "README.md"

HEADER = "mjd,px_arcsec,ut1_minus_utc_s,py_arcsec"
FIRST_MJD = 41317  # 1972-01-01
MJD_OFFSET_DAYS = 2400000.5  # JD - MJD

# The rows that carry tellurix's reference values: mjd -> (px, ut1_minus_utc, py)
# as written in the table.
PINNED_ROWS = {
    48743: ("-0.13307", "-0.438771", "0.23007"),   # 1992-05-01
    48744: ("-0.135", "-0.441294", "0.23234"),     # 1992-05-02
    48803: ("-0.14332", "-0.555722", "0.37694"),   # 1992-06-30
    48804: ("-0.14223", "0.443037", "0.3794"),     # 1992-07-01
    51544: ("0.0433", "0.355478", "0.37787"),      # 2000-01-01
    51545: ("0.04354", "0.354601", "0.37764"),     # 2000-01-02
    57753: ("0.0814", "-0.40776", "0.26309"),      # 2016-12-31
    57754: ("0.0805", "0.591282", "0.26315"),      # 2017-01-01
    60277: ("0.23145", "0.010367", "0.22727"),     # 2023-11-29
    60278: ("0.22899", "0.010983", "0.22597"),     # 2023-11-30
}
# The pinned rows lie within 1.3 milliarcseconds and 60 microseconds of
# IERS 20 C04; a pinned row further than this from its source row means the
# sources are not the series the table was defined with.
PINNED_MAX_POLE_DIFF_ARCSEC = 0.002
PINNED_MAX_UT1_DIFF_S = 0.0001

# Since 1972 the length of day has exceeded 86400 SI seconds by at most about
# 4 ms, so apart from the leap seconds UT1-UTC changes by less than this from
# one day to the next.  A larger change is a corrupted or misread value.
MAX_UT1_DAILY_CHANGE_S = 0.01

# Bulletin A's rapid values fill the days between the end of C04 (about a
# month behind the release) and the first predicted day.  A longer stretch
# means a C04 file much older than the finals file.
MAX_RAPID_DAYS = 120

# Bulletin A predicts a year ahead: its predictions run 365 days or more from
# the first predicted day (372 in the file of 2026-12-14).  A file whose
# predictions stop more than 15 days short of a year has been cut.
MIN_PREDICTED_DAYS = 365 - 15

# The largest input, the C04 series from 1962, is about 5.2 MB and grows by
# about 70 kB a year; anything larger than this is not one of the IERS files
# and is refused before it is read.
MAX_INPUT_BYTES = 64 * 1024 * 1024

BEGIN_RECORD = "<!-- Written by tools/refresh_eop.py: begin -->"
END_RECORD = "<!-- Written by tools/refresh_eop.py: end -->"

DECIMAL = re.compile(r"^([+-]?)(\d+)\.(\d+)$")


class RefreshError(Exception):
    pass


MJD_EPOCH = date(1858, 11, 17).toordinal()  # MJD 0


def iso_date(mjd):
    """UTC calendar date (ISO 8601 text) of an integer MJD."""
    return date.fromordinal(mjd + MJD_EPOCH).isoformat()


def read_lines(path):
    """The lines of an ASCII file of at most MAX_INPUT_BYTES.  A regular file
    is refused by its size before it is read; anything else (a pipe, a
    device) is read up to one byte more than the limit."""
    try:
        with open(path, "rb") as fh:
            st = os.fstat(fh.fileno())
            if stat.S_ISREG(st.st_mode) and st.st_size > MAX_INPUT_BYTES:
                raise RefreshError(f"{path}: {st.st_size} bytes, more than the {MAX_INPUT_BYTES} bytes "
                                   f"this tool reads (not an IERS file?)")
            data = fh.read(MAX_INPUT_BYTES + 1)
        if len(data) > MAX_INPUT_BYTES:
            raise RefreshError(f"{path}: more than the {MAX_INPUT_BYTES} bytes this tool reads "
                               f"(not an IERS file?)")
        return data.decode("ascii").splitlines()
    except (OSError, UnicodeDecodeError) as e:
        raise RefreshError(f"{path}: cannot read: {e}") from None


def decimal_text(field, label, where):
    """The shortest decimal text of a fixed-point field: no sign '+', no
    trailing zeros of the fraction, at least one digit after the point."""
    m = DECIMAL.match(field.strip())
    if not m:
        raise RefreshError(f"{where}: {label} is not a decimal number: {field.strip()!r}")
    sign, whole, frac = m.groups()
    whole = whole.lstrip("0") or "0"
    frac = frac.rstrip("0") or "0"
    if whole == "0" and frac == "0":
        sign = ""
    return ("-" if sign == "-" else "") + whole + "." + frac


def whole_number(field, label, where):
    text = field.strip()
    if not re.fullmatch(r"[+-]?\d+(\.0*)?", text):
        raise RefreshError(f"{where}: {label} is not a whole number: {text!r}")
    return int(float(text))


def check_date(mjd, year, month, day, where):
    try:
        mjd_of_date = date(year, month, day).toordinal() - MJD_EPOCH
    except ValueError:
        raise RefreshError(f"{where}: no such date: {year}-{month:02d}-{day:02d}") from None
    if mjd_of_date != mjd:
        raise RefreshError(f"{where}: date {year}-{month:02d}-{day:02d} is not MJD {mjd}")


def check_consecutive(days, path):
    """days: list of (mjd, line number)."""
    for (prev, _), (mjd, n) in zip(days, days[1:]):
        if mjd != prev + 1:
            what = "missing" if mjd > prev + 1 else "out of order"
            raise RefreshError(f"{path}:{n}: MJD {mjd} follows MJD {prev}: "
                               f"days {what} (rows must be consecutive days)")


# The columns of a C04 line after year, month, day, hour and MJD (its header).
C04_VALUE_COLUMNS = ['x (")', 'y (")', "UT1-UTC (s)", 'dX (")', 'dY (")', 'xrt ("/day)', 'yrt ("/day)',
                     "LOD (s)", "x Er", "y Er", "UT1-UTC Er", "dX Er", "dY Er", "xrt Er", "yrt Er", "LOD Er"]


def read_c04(path):
    """IERS 20 C04 (format of its ReadMe): mjd -> (px, ut1_minus_utc, py) texts.

    Every data line has 21 fields: year, month, day, hour, MJD, then x, y,
    UT1-UTC and 13 further values and errors."""
    rows, days = {}, []
    for n, line in enumerate(read_lines(path), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        where = f"{path}:{n}"
        fields = line.split()
        if len(fields) != 21:
            raise RefreshError(f"{where}: expected 21 fields, found {len(fields)} (truncated line?)")
        year, month, day, hour = (whole_number(f, l, where) for f, l in
                                  zip(fields[:4], ("year", "month", "day", "hour")))
        mjd = whole_number(fields[4], "MJD", where)
        values = [decimal_text(f, label, where) for f, label in zip(fields[5:], C04_VALUE_COLUMNS)]
        if hour != 0:
            raise RefreshError(f"{where}: row at {hour}h UTC, expected 0h")
        check_date(mjd, year, month, day, where)
        days.append((mjd, n))
        rows[mjd] = (values[0], values[2], values[1])
    if not days:
        raise RefreshError(f"{path}: no data lines")
    check_consecutive(days, path)
    return rows


def read_finals(path):
    """IERS Bulletin A, finals2000A format (fixed columns, its ReadMe):
    mjd -> (px, ut1_minus_utc, py, predicted) for the days that have values.

    Columns used: 1-6 date (two-digit year), 8-15 MJD, 17 polar-motion flag,
    19-27 PM-x, 38-46 PM-y, 58 UT1 flag, 59-68 UT1-UTC (with their error
    columns, which are checked to parse).  Flags are I (IERS rapid) or
    P (prediction); the file ends with days that have neither."""
    rows, days = {}, []
    ended_at = None  # line of the first day without values
    for n, line in enumerate(read_lines(path), start=1):
        if not line.strip():
            continue
        where = f"{path}:{n}"
        if len(line) < 15:
            raise RefreshError(f"{where}: line too short for a date and MJD (truncated line?)")
        yy, month, day = (whole_number(line[a:b], l, where) for a, b, l in
                          ((0, 2, "year"), (2, 4, "month"), (4, 6, "day")))
        mjd = whole_number(line[7:15], "MJD", where)
        # Two-digit years: 19yy up to MJD 51543 (1999-12-31), 20yy from 51544.
        check_date(mjd, yy + (1900 if mjd <= 51543 else 2000), month, day, where)
        days.append((mjd, n))
        if not line[15:].strip():
            ended_at = ended_at or n
            continue
        if len(line) < 78:
            raise RefreshError(f"{where}: line ends at column {len(line)}, before the UT1-UTC "
                               f"columns (truncated line?)")
        pm_flag, ut1_flag = line[16], line[57]
        if pm_flag not in "IP" or ut1_flag not in "IP":
            raise RefreshError(f"{where}: flags {pm_flag!r} and {ut1_flag!r}, expected I or P")
        if ended_at:
            raise RefreshError(f"{where}: values after the day without values at line {ended_at}")
        for a, b, label in ((27, 36, "error of PM-x"), (46, 55, "error of PM-y"),
                            (68, 78, "error of UT1-UTC")):
            decimal_text(line[a:b], label, where)
        rows[mjd] = (decimal_text(line[18:27], "PM-x", where),
                     decimal_text(line[58:68], "UT1-UTC", where),
                     decimal_text(line[37:46], "PM-y", where),
                     "P" in (pm_flag, ut1_flag))
    if not rows:
        raise RefreshError(f"{path}: no day with Bulletin A values")
    if not ended_at:
        raise RefreshError(f"{path}: the last day, MJD {days[-1][0]} (line {days[-1][1]}), has values; "
                           f"the file ends with days without values (truncated file?)")
    check_consecutive(days, path)
    return rows


def read_iers_leap_seconds(path):
    """IERS Bulletin C leap-second file (Leap_Second.dat): [(mjd, tai_minus_utc)]."""
    steps = []
    for n, line in enumerate(read_lines(path), start=1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        where = f"{path}:{n}"
        fields = line.split()
        if len(fields) != 5:
            raise RefreshError(f"{where}: expected 5 fields (MJD, day, month, year, TAI-UTC), "
                               f"found {len(fields)}")
        mjd = whole_number(fields[0], "MJD", where)
        day, month, year, value = (whole_number(f, l, where) for f, l in
                                   zip(fields[1:], ("day", "month", "year", "TAI-UTC")))
        check_date(mjd, year, month, day, where)
        steps.append((mjd, value))
    if not steps:
        raise RefreshError(f"{path}: no leap seconds listed")
    return steps


def read_leap_seconds_csv(path):
    """data/leap_seconds.csv: [(mjd, tai_minus_utc)]."""
    lines = read_lines(path)
    if not lines or lines[0] != "step_jd,tai_minus_utc_s":
        raise RefreshError(f"{path}: expected the header 'step_jd,tai_minus_utc_s'")
    steps = []
    for n, line in enumerate(lines[1:], start=2):
        where = f"{path}:{n}"
        fields = line.split(",")
        if len(fields) != 2:
            raise RefreshError(f"{where}: expected 2 fields, found {len(fields)}")
        step_mjd = float(decimal_text(fields[0], "step_jd", where)) - MJD_OFFSET_DAYS
        if step_mjd != int(step_mjd):
            raise RefreshError(f"{where}: step_jd is not 0h UTC of a day")
        steps.append((int(step_mjd), whole_number(fields[1], "TAI-UTC", where)))
    return steps


def check_leap_seconds(iers, ours, iers_path):
    for k, (step, value) in enumerate(iers):
        if k >= len(ours):
            raise RefreshError(
                f"{iers_path}: IERS lists a leap second from {iso_date(step)} (TAI-UTC = {value} s) "
                f"that {LEAP_SECONDS_CSV} lacks: add it there first, then run this tool again")
        if (step, value) != ours[k]:
            raise RefreshError(
                f"{iers_path}: step {k + 1} is TAI-UTC = {value} s from {iso_date(step)}, but "
                f"{LEAP_SECONDS_CSV} has {ours[k][1]} s from {iso_date(ours[k][0])}")
    if len(ours) > len(iers):
        raise RefreshError(f"{iers_path}: lists {len(iers)} steps, {LEAP_SECONDS_CSV} has {len(ours)}")


def build_rows(c04, finals, c04_path, finals_path):
    """The table's rows [(mjd, px, ut1, py)] and the span's landmarks."""
    if FIRST_MJD not in c04:
        raise RefreshError(f"{c04_path}: the series must cover {iso_date(FIRST_MJD)} (MJD {FIRST_MJD}); "
                           f"it runs from MJD {min(c04)} to {max(c04)}")
    last_c04 = max(c04)
    if last_c04 + 1 not in finals:
        raise RefreshError(f"{finals_path}: no Bulletin A values for {iso_date(last_c04 + 1)} "
                           f"(MJD {last_c04 + 1}), the day after the last C04 day")
    last = max(finals)
    predicted = [m for m in range(last_c04 + 1, last + 1) if finals[m][3]]
    if not predicted:
        raise RefreshError(f"{finals_path}: no predicted days after the last C04 day")
    first_predicted = predicted[0]
    if predicted != list(range(first_predicted, last + 1)):
        raise RefreshError(f"{finals_path}: a rapid value follows the first predicted day, "
                           f"{iso_date(first_predicted)}")
    if last - first_predicted + 1 < MIN_PREDICTED_DAYS:
        raise RefreshError(f"{finals_path}: predictions for {last - first_predicted + 1} days only, "
                           f"{iso_date(first_predicted)} to {iso_date(last)}; Bulletin A predicts a year "
                           f"ahead, and a file with fewer than {MIN_PREDICTED_DAYS} predicted days "
                           f"has been cut short")
    if first_predicted - last_c04 - 1 > MAX_RAPID_DAYS:
        raise RefreshError(f"{c04_path}: the series ends on {iso_date(last_c04)}, "
                           f"{first_predicted - last_c04 - 1} days before the predictions of "
                           f"{finals_path} begin: use a C04 file as recent as the finals file")
    rows = [(m, *c04[m]) for m in range(FIRST_MJD, last_c04 + 1)]
    rows += [(m, *finals[m][:3]) for m in range(last_c04 + 1, last + 1)]
    for k, (m, *source) in enumerate(rows):
        if m in PINNED_ROWS:
            pinned = PINNED_ROWS[m]
            diff = [abs(float(a) - float(b)) for a, b in zip(pinned, source)]
            if max(diff[0], diff[2]) > PINNED_MAX_POLE_DIFF_ARCSEC or diff[1] > PINNED_MAX_UT1_DIFF_S:
                raise RefreshError(f"the source row of {iso_date(m)} ({', '.join(source)}) is far from "
                                   f"the reference row ({', '.join(pinned)}): not the same series?")
            rows[k] = (m, *pinned)
    return rows, last_c04, first_predicted


def check_ut1_steps(rows, leap_steps):
    """UT1-UTC jumps by about +1 s at each leap second and nowhere else."""
    step_size = {m: v - prev for (m, v), (_, prev) in zip(leap_steps[1:], leap_steps)}
    for (m0, _, u0, _), (m1, _, u1, _) in zip(rows, rows[1:]):
        expected = step_size.get(m1, 0)
        change = float(u1) - float(u0)
        if abs(change - expected) > MAX_UT1_DAILY_CHANGE_S:
            if expected:
                raise RefreshError(
                    f"UT1-UTC changes by {change:+.7f} s from {iso_date(m0)} to {iso_date(m1)}, "
                    f"where the leap second of {iso_date(m1)} should make it jump by about {expected:+d} s")
            raise RefreshError(
                f"UT1-UTC changes by {change:+.7f} s from {iso_date(m0)} to {iso_date(m1)}, "
                f"more than {MAX_UT1_DAILY_CHANGE_S} s without a leap second")


def installed_iers_data():
    """(version, data directory) of the installed astropy-iers-data, or None."""
    try:
        import astropy_iers_data
    except ImportError:
        return None
    return astropy_iers_data.__version__, Path(astropy_iers_data.IERS_B_FILE).parent


def source_text(paths):
    installed = installed_iers_data()
    if installed and all(Path(p).resolve().parent == installed[1].resolve() for p in paths):
        return f"astropy-iers-data {installed[0]}"
    return "the files " + ", ".join(Path(p).name for p in paths) + " (not those of an installed astropy-iers-data)"


def record_text(source, rows, last_c04, first_predicted):
    first, last = rows[0][0], rows[-1][0]
    return "\n".join([
        BEGIN_RECORD,
        f"Made from {source}: {len(rows)} rows, {iso_date(first)} (MJD {first}) to "
        f"{iso_date(last)} (MJD {last}).",
        f"IERS 20 C04 to {iso_date(last_c04)} (MJD {last_c04}); IERS Bulletin A rapid values "
        f"from {iso_date(last_c04 + 1)} (MJD {last_c04 + 1}); first predicted day "
        f"{iso_date(first_predicted)} (MJD {first_predicted}).",
        END_RECORD,
    ]) + "\n"


def readme_with_record(readme, record):
    try:
        text = readme.read_text(encoding="utf-8")
    except FileNotFoundError:
        return record
    except OSError as e:
        raise RefreshError(f"{readme}: cannot read: {e}") from None
    begin, end = text.find(BEGIN_RECORD), text.find(END_RECORD)
    if begin < 0 and end < 0:
        return text + ("\n" if text and not text.endswith("\n") else "") + "\n" + record
    if not 0 <= begin < end:
        raise RefreshError(f"{readme}: the lines {BEGIN_RECORD!r} and {END_RECORD!r} must appear once, in this order")
    tail = text[end + len(END_RECORD):]
    return text[:begin] + record + tail[1:] if tail.startswith("\n") else text[:begin] + record + tail


def write_together(contents):
    """Write {path: text} so that either every path has its new text or every
    path is as it was.

    Each new text goes to a temporary file beside its path, and each existing
    file is copied to another; only when all of them are written are the new
    files renamed into place, one after the other.  If a rename fails, the
    files already renamed over are put back from their copies (or removed if
    they did not exist).  The error names the file that could not be written;
    if a file could not be put back, it names that file too and where its old
    text was kept."""
    temps = []  # every temporary file made here; removed at the end unless it holds the only old copy

    def temp_beside(path, data, mode):
        fd, tmp = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.", suffix=".tmp")
        temps.append(tmp)
        with os.fdopen(fd, "wb") as fh:
            fh.write(data)
        os.chmod(tmp, mode)
        return tmp

    try:
        staged = []  # (path, new text's file, old text's copy or None)
        for path, text in contents.items():
            try:
                if path.exists():
                    mode = path.stat().st_mode & 0o777
                    old = temp_beside(path, path.read_bytes(), mode)
                else:
                    mode, old = 0o644, None
                staged.append((path, temp_beside(path, text.encode("utf-8"), mode), old))
            except OSError as e:
                raise RefreshError(f"cannot write {path}: {e.strerror or e}") from None
        replaced = []
        for path, new, old in staged:
            try:
                os.replace(new, path)
            except OSError as e:
                message = f"cannot write {path}: {e.strerror or e}"
                for done, old_copy in reversed(replaced):
                    try:
                        if old_copy is None:
                            os.unlink(done)
                        else:
                            os.replace(old_copy, done)
                    except OSError as e2:
                        message += (f"; and cannot put back {done} ({e2.strerror or e2}): it has the new "
                                    f"text" + (f", its old text is in {old_copy}" if old_copy else ""))
                        if old_copy:
                            temps.remove(old_copy)
                raise RefreshError(message) from None
            replaced.append((path, old))
    finally:
        for tmp in temps:
            try:
                os.unlink(tmp)
            except FileNotFoundError:
                pass


def refresh(c04_path, finals_path, leap_path, out, record_path=None):
    """Check the sources, then write the table to out and, if record_path is
    given, the record of the sources between its marker lines in that file.
    Returns the record."""
    leap_steps = read_leap_seconds_csv(LEAP_SECONDS_CSV)
    check_leap_seconds(read_iers_leap_seconds(leap_path), leap_steps, leap_path)
    rows, last_c04, first_predicted = build_rows(read_c04(c04_path), read_finals(finals_path),
                                                 c04_path, finals_path)
    check_ut1_steps(rows, leap_steps)
    table = HEADER + "\n" + "".join(f"{m},{px},{ut1},{py}\n" for m, px, ut1, py in rows)
    record = record_text(source_text([c04_path, finals_path, leap_path]), rows, last_c04, first_predicted)
    contents = {out: table}
    if record_path is not None:
        contents[record_path] = readme_with_record(record_path, record)
    write_together(contents)
    return record


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0].strip(),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--c04", help="IERS 20 C04 series (default: eopc04.1962-now of astropy-iers-data)")
    parser.add_argument("--finals", help="IERS Bulletin A, finals2000A format (default: finals2000A.all of astropy-iers-data)")
    parser.add_argument("--leap-seconds", help="IERS leap-second file (default: Leap_Second.dat of astropy-iers-data)")
    parser.add_argument("--out", help="table to write (default: data/eop_daily.csv)")
    parser.add_argument("--record", help="file in which the record of the sources is written, between its "
                                         "marker lines (appended if it has none).  Default: data/README.md "
                                         "when the table is data/eop_daily.csv; with another --out, no file "
                                         "gets the record unless it is named here")
    args = parser.parse_args(argv)
    out = Path(args.out) if args.out else DEFAULT_OUT
    if args.record:
        record_path = Path(args.record)
    else:
        record_path = DEFAULT_RECORD if out.resolve() == DEFAULT_OUT.resolve() else None
    try:
        if record_path is not None and record_path.resolve() == out.resolve():
            raise RefreshError(f"--record and --out name the same file, {out}")
        if not (args.c04 and args.finals and args.leap_seconds):
            installed = installed_iers_data()
            if installed is None:
                raise RefreshError("astropy-iers-data is not installed: pip install astropy-iers-data, "
                                   "or name the files with --c04, --finals and --leap-seconds")
            import astropy_iers_data as iers
            args.c04 = args.c04 or iers.IERS_B_FILE
            args.finals = args.finals or iers.IERS_A_FILE
            args.leap_seconds = args.leap_seconds or iers.IERS_LEAP_SECOND_FILE
        record = refresh(args.c04, args.finals, args.leap_seconds, out, record_path)
    except RefreshError as e:
        print(f"refresh_eop: error: {e}", file=sys.stderr)
        return 1
    lines = record.splitlines()[1:-1]
    wrote = f"{out} and the record in {record_path}" if record_path is not None else f"{out} (no record)"
    print(f"refresh_eop: wrote {wrote}\n" + "\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
