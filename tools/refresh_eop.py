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
  have no values, and its predictions reach at least 350 days past the first
  predicted day.

The two files are read, checked and combined by tellurix_np.EopTable.from_files,
the same code that makes a user's table from them: so this tool needs the
module built from this tree and installed (pip install .), and the leap
seconds compiled into it must be those of data/leap_seconds.csv (checked).
After adding a leap second to data/leap_seconds.csv, rebuild first.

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
+1 s at 0h of each leap-second day and changes by less than 0.01 s from any
other day to the next; the IERS leap-second file lists exactly the steps of
data/leap_seconds.csv and states its expiry date.

The record of the sources goes between its marker lines in data/README.md
when the table is data/eop_daily.csv, or into the file named by --record; with
another --out and no --record, no record is written (it is printed).  It
names the source release, the span, where C04, the rapid values and the
predictions begin and end, the reference rows and the leap-second file's
expiry; tools/gen_tables.py compiles these into the module.  The table and
the record are written to temporary files beside them, the old files are
copied, and only then are the new files renamed into place; if a rename
fails, the file already replaced is put back.  On any error the exit status
is 1, the message goes to stderr and names the file, and no file is changed.
"""
import argparse
import math
import os
import re
import stat
import sys
import tempfile
from datetime import date, datetime
from decimal import Decimal
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
LEAP_SECONDS_CSV = REPO / "data" / "leap_seconds.csv"
DEFAULT_OUT = REPO / "data" / "eop_daily.csv"
DEFAULT_RECORD = REPO / "data" / "README.md"

HEADER = "mjd,px_arcsec,ut1_minus_utc_s,py_arcsec"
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

# The largest input that tellurix reads of an IERS file (as the module's
# reader): anything larger is refused before it is read.
MAX_INPUT_BYTES = 64 * 1024 * 1024

BEGIN_RECORD = "<!-- Written by tools/refresh_eop.py: begin -->"
END_RECORD = "<!-- Written by tools/refresh_eop.py: end -->"


class RefreshError(Exception):
    pass


MJD_EPOCH = date(1858, 11, 17).toordinal()  # MJD 0


def shown(path):
    """A path as messages and the record show it: its bytes that are not
    UTF-8 escaped (\\xff), as tellurix_np shows them."""
    return os.fsencode(path).decode("utf-8", "backslashreplace")


def refuse_null_bytes(*paths):
    """As open() refuses them (the C library would read a name only up to one)."""
    for path in paths:
        if path is not None and "\0" in os.fsdecode(path):
            raise RefreshError(f"{shown(path)!r}: embedded null byte")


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
                raise RefreshError(f"{shown(path)}: {st.st_size} bytes, more than the {MAX_INPUT_BYTES} bytes "
                                   f"read of an IERS file (not an IERS file?)")
            data = fh.read(MAX_INPUT_BYTES + 1)
        if len(data) > MAX_INPUT_BYTES:
            raise RefreshError(f"{shown(path)}: more than the {MAX_INPUT_BYTES} bytes read of an IERS file "
                               f"(not an IERS file?)")
        return data.decode("ascii").splitlines()
    except (OSError, UnicodeDecodeError) as e:
        raise RefreshError(f"{shown(path)}: cannot read: {e}") from None


def decimal_text(x):
    """The shortest decimal text of a value read from a fixed-point field:
    its digits less trailing zeros, no exponent, no sign on zero, at least
    one digit after the point (the fields have at most 15 digits, so the
    shortest text that reads back as the same double has the field's own)."""
    if x == 0:
        return "0.0"
    text = format(Decimal(repr(x)), "f")
    return text if "." in text else text + ".0"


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


EXPIRES = re.compile(r"File expires on\s+(\d{1,2})\s+([A-Za-z]+)\s+(\d{4})")


def read_iers_leap_seconds(path):
    """IERS Bulletin C leap-second file (Leap_Second.dat): [(mjd, tai_minus_utc)]
    and the expiry date its header states (ISO 8601).  The module does not
    read this file (its leap seconds are built in), so this tool is its one
    reader."""
    steps, expires = [], None
    for n, line in enumerate(read_lines(path), start=1):
        if not line.strip() or line.lstrip().startswith("#"):
            m = EXPIRES.search(line)
            if m:
                try:
                    expires = datetime.strptime(" ".join(m.groups()), "%d %B %Y").date().isoformat()
                except ValueError:
                    raise RefreshError(f"{shown(path)}:{n}: no such expiry date: {' '.join(m.groups())}") from None
            continue
        where = f"{shown(path)}:{n}"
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
        raise RefreshError(f"{shown(path)}: no leap seconds listed")
    if expires is None:
        raise RefreshError(f"{shown(path)}: no line 'File expires on DAY MONTH YEAR': the IERS leap-second file "
                           f"states until when its list is complete")
    return steps, expires


def read_leap_seconds_csv(path):
    """data/leap_seconds.csv: [(mjd, tai_minus_utc)]."""
    lines = read_lines(path)
    if not lines or lines[0] != "step_jd,tai_minus_utc_s":
        raise RefreshError(f"{shown(path)}: expected the header 'step_jd,tai_minus_utc_s'")
    steps = []
    for n, line in enumerate(lines[1:], start=2):
        where = f"{shown(path)}:{n}"
        fields = line.split(",")
        if len(fields) != 2:
            raise RefreshError(f"{where}: expected 2 fields, found {len(fields)}")
        try:
            step_mjd = float(fields[0]) - MJD_OFFSET_DAYS
        except ValueError:
            step_mjd = math.nan
        if not math.isfinite(step_mjd):
            raise RefreshError(f"{where}: step_jd is not a number: {fields[0]!r}")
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


def module():
    """tellurix_np, whose EopTable.from_files reads the IERS files."""
    try:
        import tellurix_np
    except ImportError as e:
        raise RefreshError(f"tellurix_np cannot be imported ({e}): this tool reads the IERS files with its "
                           f"parser; build and install this tree first (pip install .)") from None
    return tellurix_np


def check_module_leap_seconds(tn, steps):
    """The leap seconds compiled into tellurix_np are those of data/leap_seconds.csv."""
    import numpy as np
    jd = np.array([m + MJD_OFFSET_DAYS for m, _ in steps])
    after, before = tn.derive(jd).tai_minus_utc, tn.derive(jd - 0.5).tai_minus_utc
    for k, (m, value) in enumerate(steps):
        if after[k] != value or (k > 0 and before[k] != steps[k - 1][1]):
            raise RefreshError(f"the installed tellurix_np does not have the leap second of {iso_date(m)} "
                               f"(TAI-UTC = {value} s) of {LEAP_SECONDS_CSV}: rebuild and install it "
                               f"(pip install .), then run this tool again")


def table_rows(tn, c04_path, finals_path):
    """The rows [(mjd, px, ut1, py)] as text that tellurix_np.EopTable makes of
    the two files, the last C04 day and the first predicted day."""
    try:
        table = tn.EopTable.from_files(finals_path, c04_path)
    except (OSError, ValueError) as e:
        raise RefreshError(str(e)) from None
    info = tn.eop_info(table)
    rows = [(int(m), decimal_text(px), decimal_text(ut1), decimal_text(py))
            for m, px, ut1, py in zip(table.mjd, table.px.tolist(), table.ut1_minus_utc.tolist(), table.py.tolist())]
    return rows, info["last_c04_mjd"], info["first_predicted_mjd"]


def pin_reference_rows(rows):
    """rows with the pinned rows' values in place of their source values, each
    checked to be near the source row."""
    rows = list(rows)
    for k, (m, *source) in enumerate(rows):
        if m in PINNED_ROWS:
            pinned = PINNED_ROWS[m]
            diff = [abs(float(a) - float(b)) for a, b in zip(pinned, source)]
            if max(diff[0], diff[2]) > PINNED_MAX_POLE_DIFF_ARCSEC or diff[1] > PINNED_MAX_UT1_DIFF_S:
                raise RefreshError(f"the source row of {iso_date(m)} ({', '.join(source)}) is far from "
                                   f"the reference row ({', '.join(pinned)}): not the same series?")
            rows[k] = (m, *pinned)
    return rows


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
    return ("the files " + ", ".join(shown(Path(p).name) for p in paths) +
            " (not those of an installed astropy-iers-data)")


def record_text(source, rows, last_c04, first_predicted, expires):
    first, last = rows[0][0], rows[-1][0]
    reference = [m for m, *_ in rows if m in PINNED_ROWS]
    return "\n".join([
        BEGIN_RECORD,
        f"Made from {source}: {len(rows)} rows, {iso_date(first)} (MJD {first}) to "
        f"{iso_date(last)} (MJD {last}).",
        f"IERS 20 C04 to {iso_date(last_c04)} (MJD {last_c04}); IERS Bulletin A rapid values "
        f"from {iso_date(last_c04 + 1)} (MJD {last_c04 + 1}); first predicted day "
        f"{iso_date(first_predicted)} (MJD {first_predicted}).",
        "Reference rows: " + ("MJD " + ", ".join(map(str, reference)) if reference else "none") + ".",
        f"IERS leap-second file: expires on {expires}.",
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
                raise RefreshError(f"cannot write {shown(path)}: {e.strerror or e}") from None
        replaced = []
        for path, new, old in staged:
            try:
                os.replace(new, path)
            except OSError as e:
                message = f"cannot write {shown(path)}: {e.strerror or e}"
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
    refuse_null_bytes(c04_path, finals_path, leap_path, out, record_path)
    leap_steps = read_leap_seconds_csv(LEAP_SECONDS_CSV)
    iers_steps, expires = read_iers_leap_seconds(leap_path)
    check_leap_seconds(iers_steps, leap_steps, leap_path)
    tn = module()
    check_module_leap_seconds(tn, leap_steps)
    rows, last_c04, first_predicted = table_rows(tn, c04_path, finals_path)
    rows = pin_reference_rows(rows)
    table = HEADER + "\n" + "".join(f"{m},{px},{ut1},{py}\n" for m, px, ut1, py in rows)
    record = record_text(source_text([c04_path, finals_path, leap_path]), rows, last_c04, first_predicted, expires)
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
    record_path = None
    try:
        refuse_null_bytes(args.c04, args.finals, args.leap_seconds, args.out, args.record)
        if args.record:
            record_path = Path(args.record)
        else:
            record_path = DEFAULT_RECORD if out.resolve() == DEFAULT_OUT.resolve() else None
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
    wrote = f"{shown(out)} " + (f"and the record in {shown(record_path)}" if record_path is not None else "(no record)")
    print(f"refresh_eop: wrote {wrote}\n" + "\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
