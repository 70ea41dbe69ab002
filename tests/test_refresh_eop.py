"""tools/refresh_eop.py, the tool that makes data/eop_daily.csv: the committed
table is what it makes from the pinned astropy-iers-data; bad input stops it
with a clear message before any file is touched, and a failed write or rename
leaves the table and its record as they were.

The bad-input cases run on small source files written here in the formats of
the IERS files: C04 from 1972-01-01 across the leap second of 1972-07-01,
then Bulletin A rapid values, a year of predictions (across the leap second
of 1973-01-01) and the days without values that end the file."""
import errno
import importlib.util
import os
import re
import subprocess
import sys
from datetime import date
from pathlib import Path

import pytest
from conftest import UNDER_ASAN

ROOT = Path(__file__).resolve().parents[1]
TOOL = ROOT / "tools" / "refresh_eop.py"
MJD_EPOCH = date(1858, 11, 17).toordinal()
RECORD = re.compile(r"<!-- Written by tools/refresh_eop.py: begin -->\n.*?<!-- Written by tools/refresh_eop.py: end -->\n",
                    flags=re.S)

# 1972-07-05, 1972-07-10, 1973-07-16: 372 predicted days, as many as in the
# finals2000A.all of astropy-iers-data 0.2026.12.14.0.39.43.
LAST_C04, FIRST_PREDICTED, LAST = 41503, 41508, 41879
FIRST_FINALS = 41370


def run_tool(*args, preexec_fn=None):
    # The tool reads the IERS files with tellurix_np, so in the sanitizer run
    # it keeps the preloaded sanitizer runtimes.
    return subprocess.run([sys.executable, str(TOOL), *map(str, args)], capture_output=True, text=True,
                          timeout=120, preexec_fn=preexec_fn)


@pytest.fixture(scope="module")
def tool():
    """The tool as a module, for the cases that make a system call fail in-process."""
    found = importlib.util.spec_from_file_location("refresh_eop", TOOL)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def civil(mjd):
    return date.fromordinal(mjd + MJD_EPOCH)


def ut1_minus_utc(mjd):
    """A UT1-UTC that drifts by -5 ms a day and jumps by +1 s on 1972-07-01
    and 1973-01-01 (within +-0.6 s, as UTC keeps it)."""
    return 0.4 - 0.005 * (mjd - 41317) + (mjd >= 41499) + (mjd >= 41683)


def c04_line(mjd, ut1=None):
    d = civil(mjd)
    ut1 = ut1_minus_utc(mjd) if ut1 is None else ut1
    return (f"{d.year:4d}{d.month:4d}{d.day:4d}{0:4d}{mjd:10.2f}{0.03 + 1e-4 * (mjd - 41317):12.6f}"
            f"{0.02 - 5e-5 * (mjd - 41317):12.6f}{ut1:12.7f}" + f"{0.0:12.6f}" * 13)


def finals_line(mjd, flag):
    d = civil(mjd)
    head = f"{d.year % 100:2d}{d.month:2d}{d.day:2d} {mjd:8.2f}"
    if flag == " ":
        return head.ljust(187)
    x, y = 0.03 + 1e-4 * (mjd - 41317), 0.02 - 5e-5 * (mjd - 41317)
    return (f"{head} {flag} {x:9.6f}{1e-5:9.6f} {y:9.6f}{1e-5:9.6f}  {flag}{ut1_minus_utc(mjd):10.7f}"
            f"{1e-6:10.7f}").ljust(187)


def leap_second_lines():
    lines = ["#  Value of TAI-UTC in second valid beetween the initial value until",
             "#  File expires on 28 June 2027", "#    MJD        Date        TAI-UTC (s)", "#"]
    for row in (ROOT / "data" / "leap_seconds.csv").read_text().splitlines()[1:]:
        step_jd, value = row.split(",")
        mjd = int(float(step_jd) - 2400000.5)
        d = civil(mjd)
        lines.append(f"    {mjd}.0    {d.day:2d} {d.month:2d} {d.year}       {value}")
    return lines


@pytest.fixture
def sources(tmp_path):
    """Paths of small, valid C04, finals and leap-second files, and of an
    output directory holding an old table and README."""
    c04 = ["# EOP (IERS) 20 C04 TIME SERIES", "# YR  MM  DD  HH       MJD        x(\")        y(\")  UT1-UTC(s)"]
    c04 += [c04_line(m) for m in range(41300, LAST_C04 + 1)]
    finals = [finals_line(m, "I") for m in range(FIRST_FINALS, FIRST_PREDICTED)]
    finals += [finals_line(m, "P") for m in range(FIRST_PREDICTED, LAST + 1)]
    finals += [finals_line(m, " ") for m in range(LAST + 1, LAST + 4)]
    paths = {"c04": tmp_path / "eopc04.1962-now", "finals": tmp_path / "finals2000A.all",
             "leap": tmp_path / "Leap_Second.dat", "out": tmp_path / "out" / "eop_daily.csv"}
    for key, lines in (("c04", c04), ("finals", finals), ("leap", leap_second_lines())):
        paths[key].write_text("\n".join(lines) + "\n")
    paths["out"].parent.mkdir()
    paths["out"].write_text("old table\n")
    (paths["out"].parent / "README.md").write_text("old readme\n")
    return paths


def tool_args(p):
    return ["--c04", p["c04"], "--finals", p["finals"], "--leap-seconds", p["leap"], "--out", p["out"],
            "--record", Path(p["out"]).parent / "README.md"]


def assert_unchanged(p):
    """The old table and README are as they were, and no temporary file is left."""
    out_dir = p["out"].parent
    assert p["out"].read_text() == "old table\n"
    assert (out_dir / "README.md").read_text() == "old readme\n"
    assert sorted(q.name for q in out_dir.iterdir()) == ["README.md", "eop_daily.csv"]


def test_makes_the_table_from_c04_then_bulletin_a(sources):
    proc = run_tool(*tool_args(sources))
    assert proc.returncode == 0, proc.stderr
    lines = sources["out"].read_text().splitlines()
    assert lines[0] == "mjd,px_arcsec,ut1_minus_utc_s,py_arcsec"
    assert [int(l.split(",")[0]) for l in lines[1:]] == list(range(41317, LAST + 1))
    # Shortest decimal text of the source fields: 0.030000 -> 0.03.
    assert lines[1] == "41317,0.03,0.4,0.02"
    assert lines[1 + 41498 - 41317] == "41498,0.0481,-0.505,0.01095"
    assert lines[1 + 41499 - 41317] == "41499,0.0482,0.49,0.0109"    # after the leap second
    assert lines[1 + 41512 - 41317] == "41512,0.0495,0.425,0.01025"  # a predicted day
    assert lines[-1] == "41879,0.0862,-0.41,-0.0081"                 # the last predicted day
    readme = (sources["out"].parent / "README.md").read_text()
    assert readme.startswith("old readme\n")
    (record,) = RECORD.findall(readme)
    assert "1972-01-01 (MJD 41317) to 1973-07-16 (MJD 41879)" in record
    assert "C04 to 1972-07-05" in record and "first predicted day 1972-07-10 (MJD 41508)" in record
    assert "Reference rows: none." in record and "IERS leap-second file: expires on 2027-06-28." in record
    # Deterministic: a second run rewrites the same bytes, the record once.
    table = sources["out"].read_bytes()
    assert run_tool(*tool_args(sources)).returncode == 0
    assert sources["out"].read_bytes() == table
    assert (sources["out"].parent / "README.md").read_text() == readme


def truncate_line(path, mjd):
    lines = path.read_text().splitlines()
    k = next(i for i, l in enumerate(lines) if f"{mjd}.00" in l)
    lines[k] = lines[k][:45]
    path.write_text("\n".join(lines) + "\n")
    return k + 1


def replace_field(path, mjd, old, new):
    lines = path.read_text().splitlines()
    k = next(i for i, l in enumerate(lines) if f"{mjd}.00" in l)
    assert old in lines[k]
    lines[k] = lines[k].replace(old, new, 1)
    path.write_text("\n".join(lines) + "\n")
    return k + 1


def drop_line(path, mjd):
    lines = [l for l in path.read_text().splitlines() if f"{mjd}.00" not in l]
    path.write_text("\n".join(lines) + "\n")


def break_missing_file(p):
    p["finals"].unlink()
    return f"{p['finals']}: cannot read"


def break_truncated_c04(p):
    n = truncate_line(p["c04"], 41450)
    return f"{p['c04']}:{n}: expected 21 fields"


def break_truncated_finals(p):
    n = truncate_line(p["finals"], 41505)
    return f"{p['finals']}:{n}: line ends at column 45"


def break_non_numeric_field(p):
    n = replace_field(p["c04"], 41400, f"{ut1_minus_utc(41400):12.7f}", "   -0.2S3000")
    return f"{p['c04']}:{n}: UT1-UTC (s) is not a decimal number: '-0.2S3000'"


def break_missing_day(p):
    drop_line(p["c04"], 41450)
    return "MJD 41451 follows MJD 41449: days missing"


def break_extra_leap_second(p):
    with open(p["leap"], "a") as fh:
        fh.write("    61953.0     1  7 2028       38\n")
    return "IERS lists a leap second from 2028-07-01 (TAI-UTC = 38 s)"


def break_jump_without_leap_second(p):
    n = replace_field(p["c04"], 41450, f"{ut1_minus_utc(41450):12.7f}", f"{ut1_minus_utc(41450) + 1:12.7f}")
    return (f"{p['c04']}:{n}: UT1-UTC changes by +0.9950000 s from 1972-05-12 to 1972-05-13, more than 0.01 s "
            f"without a leap second")


def break_finals_ut1_moved(p):
    # One Bulletin A value moved by 0.5 s: the file and the line of the day
    # it jumps to, whichever of the two files it is in.
    n = replace_field(p["finals"], 41600, f"{ut1_minus_utc(41600):10.7f}", f"{ut1_minus_utc(41600) + 0.5:10.7f}")
    return f"{p['finals']}:{n}: UT1-UTC changes by +0.4950000 s from 1972-10-09 to 1972-10-10"


def break_finals_pole_out_of_range(p):
    # A PM-y in milliarcseconds (the pole within 3 arcsec; UT1-UTC within 1 s).
    n = replace_field(p["finals"], 41520, f"{0.02 - 5e-5 * (41520 - 41317):9.6f}", "  9.98985")
    return f"{p['finals']}:{n}: py is 9.98985 arcsec; the pole stays within 3 arcsec of its origin"


def break_non_numeric_unused_c04_column(p):
    # The last column (error of LOD) is not copied into the table, but a line
    # that does not parse is not a C04 line.
    lines = p["c04"].read_text().splitlines()
    k = next(i for i, l in enumerate(lines) if "41400.00" in l)
    lines[k] = lines[k][:-12] + "    0.00O000"
    p["c04"].write_text("\n".join(lines) + "\n")
    return f"{p['c04']}:{k + 1}: LOD Er is not a decimal number: '0.00O000'"


def break_c04_row_not_at_0h(p):
    n = replace_field(p["c04"], 41450, "   0  41450.00", "  12  41450.00")
    return f"{p['c04']}:{n}: row at 12h UTC, expected 0h"


def break_leap_second_without_jump(p):
    # UT1-UTC does not jump at the leap second of 1972-07-01.
    n = replace_field(p["c04"], 41499, f"{ut1_minus_utc(41499):12.7f}", f"{ut1_minus_utc(41499) - 1:12.7f}")
    return (f"{p['c04']}:{n}: UT1-UTC changes by -0.0050000 s from 1972-06-30 to 1972-07-01, where the leap second of "
            "1972-07-01 should make it jump by about +1 s")


def break_iers_file_lacks_a_leap_second(p):
    lines = p["leap"].read_text().splitlines()
    p["leap"].write_text("\n".join(lines[:-1]) + "\n")
    return f"{p['leap']}: lists 27 steps, {ROOT / 'data' / 'leap_seconds.csv'} has 28"


def break_too_many_rapid_days(p):
    # C04 ending 1972-03-04 leaves 127 days of Bulletin A rapid values before
    # its predictions: the C04 file is far older than the finals file.
    for mjd in range(41381, LAST_C04 + 1):
        drop_line(p["c04"], mjd)
    return (f"{p['c04']}:83: the series ends on 1972-03-04, 127 days before the predictions of "
            f"{p['finals']} begin")


def cut_finals_after(p, mjd):
    lines = p["finals"].read_text().splitlines()
    p["finals"].write_text("\n".join(lines[:lines.index(finals_line(mjd, "P")) + 1]) + "\n")


def break_finals_cut_into_its_predictions(p):
    cut_finals_after(p, FIRST_PREDICTED + 9)
    return f"{p['finals']}: the last day, MJD 41517 (line 148), has values; the file ends with days without values"


def break_finals_cut_before_its_days_without_values(p):
    cut_finals_after(p, LAST)
    return f"{p['finals']}: the last day, MJD 41879 (line 510), has values"


def break_finals_with_ten_predicted_days(p):
    # Whole in form, with its days without values, but the predictions stop
    # after 10 days.
    text = p["finals"].read_text()
    for mjd in range(FIRST_PREDICTED + 10, LAST + 1):
        text = text.replace(finals_line(mjd, "P"), finals_line(mjd, " "))
    p["finals"].write_text(text)
    return (f"{p['finals']}:148: predictions for 10 days only, 1972-07-10 to 1972-07-19; Bulletin A predicts a "
            f"year ahead, and a file with fewer than 350 predicted days has been cut short")


def break_input_without_end(p):
    p["c04"] = "/dev/zero"
    return "/dev/zero: more than the 67108864 bytes read of an IERS file"


def break_input_too_large(p):
    # A sparse file: no disk space, and refused by its size without a read.
    with open(p["finals"], "r+b") as fh:
        fh.truncate(64 * 1024 * 1024 + 1)
    return f"{p['finals']}: 67108865 bytes, more than the 67108864 bytes read of an IERS file"


def break_leap_second_file_without_expiry(p):
    lines = [l for l in p["leap"].read_text().splitlines() if "expires" not in l]
    p["leap"].write_text("\n".join(lines) + "\n")
    return f"{p['leap']}: no line 'File expires on DAY MONTH YEAR'"


def limit_memory():
    # An input read whole would end in MemoryError here, not exhaust the
    # machine.  (AddressSanitizer cannot start under an address-space limit.)
    if UNDER_ASAN:
        return
    import resource
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


# The damages to the C04 and finals files, which tellurix_np.EopTable.from_files
# refuses with the same message as the tool (the same code reads them); the
# leap-second file is the tool's alone.
IERS_FILE_DAMAGES = [
    break_missing_file, break_truncated_c04, break_truncated_finals, break_non_numeric_field,
    break_missing_day, break_jump_without_leap_second, break_non_numeric_unused_c04_column,
    break_c04_row_not_at_0h, break_leap_second_without_jump, break_finals_ut1_moved, break_finals_pole_out_of_range,
    break_too_many_rapid_days,
    break_finals_cut_into_its_predictions, break_finals_cut_before_its_days_without_values,
    break_finals_with_ten_predicted_days, break_input_without_end, break_input_too_large,
]
LEAP_SECOND_FILE_DAMAGES = [
    break_extra_leap_second, break_iers_file_lacks_a_leap_second, break_leap_second_file_without_expiry,
]


@pytest.mark.parametrize("damage", IERS_FILE_DAMAGES + LEAP_SECOND_FILE_DAMAGES)
def test_bad_input_stops_the_tool_and_leaves_the_files_alone(sources, damage):
    expected = damage(sources)
    proc = run_tool(*tool_args(sources), preexec_fn=limit_memory if sys.platform == "linux" else None)
    assert proc.returncode == 1
    assert proc.stdout == ""
    assert proc.stderr.startswith("refresh_eop: error: ") and expected in proc.stderr, proc.stderr
    assert_unchanged(sources)


@pytest.mark.parametrize("damage", IERS_FILE_DAMAGES)
def test_bad_input_is_refused_by_eop_table_with_the_same_message(sources, damage):
    tn = pytest.importorskip("tellurix_np")
    expected = damage(sources)
    error = OSError if damage is break_missing_file else ValueError
    with pytest.raises(error) as refused:
        tn.EopTable.from_files(sources["finals"], c04=sources["c04"])
    assert expected in str(refused.value)


def test_the_undamaged_sources_make_the_same_rows_in_eop_table(sources):
    tn = pytest.importorskip("tellurix_np")
    assert run_tool(*tool_args(sources)).returncode == 0
    table = tn.EopTable.from_files(sources["finals"], c04=sources["c04"])
    rows = [list(map(float, l.split(","))) for l in sources["out"].read_text().splitlines()[1:]]
    assert [table.mjd.tolist(), table.px.tolist(), table.ut1_minus_utc.tolist(), table.py.tolist()] == \
        [list(c) for c in zip(*rows)]


@pytest.mark.parametrize("column, offset", [(0, 0.0021), (2, -0.0021), (1, 0.00011), (None, 0)])
def test_a_source_row_far_from_its_pinned_row_is_refused(tool, column, offset):
    # Source rows around the first pinned day, 1992-05-01; the day after it
    # has the pinned values.
    first_pinned = min(tool.PINNED_ROWS)
    rows = [(m, "0.1", "0.2", "0.3") for m in range(first_pinned - 2, first_pinned + 3)]
    rows[3] = (first_pinned + 1, *tool.PINNED_ROWS[first_pinned + 1])
    # Within 1.9 milliarcseconds and 99 microseconds of the pinned row, but
    # one column further off by the offset.
    near = [float(v) + d for v, d in zip(tool.PINNED_ROWS[first_pinned], (0.0019, 0.000099, -0.0019))]
    if column is not None:
        near[column] = float(tool.PINNED_ROWS[first_pinned][column]) + offset
    rows[2] = (first_pinned, *(f"{v:.7f}" for v in near))
    if column is None:
        pinned = tool.pin_reference_rows(rows)
        assert pinned[2] == (first_pinned, *tool.PINNED_ROWS[first_pinned])
        assert pinned[:2] + pinned[3:] == rows[:2] + rows[3:]
    else:
        with pytest.raises(tool.RefreshError, match="the source row of 1992-05-01 .* is far from the reference row"):
            tool.pin_reference_rows(rows)


@pytest.mark.parametrize("failing", ["table", "record"])
def test_a_failed_rename_leaves_both_files_as_they_were(sources, tool, monkeypatch, capsys, failing):
    # The table is renamed into place first; when the record's rename fails
    # (another mount, read-only), the table must be put back.
    target = sources["out"] if failing == "table" else sources["out"].parent / "README.md"
    real_replace = os.replace

    def replace(src, dst):
        if os.fspath(dst) == os.fspath(target):
            raise OSError(errno.EROFS, os.strerror(errno.EROFS), os.fspath(dst))
        return real_replace(src, dst)

    monkeypatch.setattr(os, "replace", replace)
    assert tool.main(list(map(str, tool_args(sources)))) == 1
    assert f"refresh_eop: error: cannot write {target}: Read-only file system\n" == capsys.readouterr().err
    assert_unchanged(sources)


def test_a_table_that_cannot_be_put_back_is_named_and_its_old_text_kept(sources, tool, monkeypatch, capsys):
    # Every rename after the new table's fails: the record's, then the old
    # table's way back.  The message says so, and the copy of the old table is
    # left where it says.
    record = sources["out"].parent / "README.md"
    real_replace, calls = os.replace, []

    def replace(src, dst):
        calls.append(dst)
        if len(calls) > 1:
            raise OSError(errno.EROFS, os.strerror(errno.EROFS), os.fspath(dst))
        return real_replace(src, dst)

    monkeypatch.setattr(os, "replace", replace)
    assert tool.main(list(map(str, tool_args(sources)))) == 1
    err = capsys.readouterr().err
    m = re.fullmatch(rf"refresh_eop: error: cannot write {re.escape(str(record))}: Read-only file system; "
                     rf"and cannot put back {re.escape(str(sources['out']))} \(Read-only file system\): it has "
                     rf"the new text, its old text is in (\S+)\n", err)
    assert m, err
    assert Path(m[1]).parent == sources["out"].parent and Path(m[1]).read_text() == "old table\n"
    assert record.read_text() == "old readme\n"


@pytest.mark.skipif(sys.platform != "linux", reason="RLIMIT_FSIZE and its EFBIG as on Linux")
def test_a_failed_write_names_the_file_and_changes_nothing(sources):
    # A file-size limit makes the write of the new table fail part way, as a
    # full disk would (Python ignores SIGXFSZ, so the write returns EFBIG).
    import resource

    def limit_file_size():
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

    proc = run_tool(*tool_args(sources), preexec_fn=limit_file_size)
    assert proc.returncode == 1
    assert proc.stderr == f"refresh_eop: error: cannot write {sources['out']}: File too large\n"
    assert_unchanged(sources)


def test_the_record_goes_beside_the_default_table_or_where_record_says(sources, tool, monkeypatch):
    out_dir = sources["out"].parent
    args = tool_args(sources)[:-2]  # without --record
    # Another --out: the README beside it is left alone and none is made.
    assert run_tool(*args).returncode == 0
    assert (out_dir / "README.md").read_text() == "old readme\n"
    other = out_dir.parent / "elsewhere" / "eop_daily.csv"
    other.parent.mkdir()
    assert run_tool(*args[:-1], other).returncode == 0
    assert sorted(q.name for q in other.parent.iterdir()) == ["eop_daily.csv"]
    # The default table, however named: the record goes to the default record.
    monkeypatch.setattr(tool, "DEFAULT_OUT", sources["out"])
    monkeypatch.setattr(tool, "DEFAULT_RECORD", out_dir.parent / "record.md")
    assert tool.main(list(map(str, args[:-2]))) == 0
    assert tool.main(list(map(str, args[:-1])) + [str(out_dir / ".." / "out" / "eop_daily.csv")]) == 0
    assert len(RECORD.findall((out_dir.parent / "record.md").read_text())) == 1
    assert (out_dir / "README.md").read_text() == "old readme\n"


def test_the_committed_table_is_what_the_tool_makes_from_the_pinned_sources(iers_data, tmp_path):
    # The defaults are the files of the installed astropy-iers-data.
    out = tmp_path / "eop_daily.csv"
    proc = run_tool("--out", out, "--record", tmp_path / "README.md")
    assert proc.returncode == 0, proc.stderr
    assert out.read_bytes() == (ROOT / "data" / "eop_daily.csv").read_bytes()
    # The record of the sources in data/README.md is the one it writes.
    (record,) = RECORD.findall((tmp_path / "README.md").read_text())
    assert f"Made from astropy-iers-data {iers_data.__version__}:" in record
    assert RECORD.findall((ROOT / "data" / "README.md").read_text()) == [record]


@pytest.mark.parametrize("step", ["nan", "inf", "2441317.5x"])
def test_a_leap_second_step_that_is_no_number_is_refused(tmp_path, step):
    # float() takes 'nan' and 'inf', which then failed as int() with a
    # traceback instead of the file and line.
    spec = importlib.util.spec_from_file_location("refresh_eop_tool", TOOL)
    tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tool)
    path = tmp_path / "leap_seconds.csv"
    path.write_text(f"step_jd,tai_minus_utc_s\n{step},10\n")
    with pytest.raises(tool.RefreshError, match=re.escape(f"{path}:2: step_jd is not a number")):
        tool.read_leap_seconds_csv(path)


def test_a_file_name_that_is_not_utf_8(sources):
    # The name goes into the record with its bytes escaped, and into the
    # messages; no traceback.
    odd = os.path.join(os.fsencode(sources["finals"].parent), b"\xff.all")
    os.rename(sources["finals"], odd)
    sources["finals"] = Path(os.fsdecode(odd))
    proc = run_tool(*tool_args(sources))
    assert proc.returncode == 0, proc.stderr
    (record,) = RECORD.findall((sources["out"].parent / "README.md").read_text())
    assert "the files eopc04.1962-now, \\xff.all, Leap_Second.dat (not those of an installed" in record
    os.unlink(odd)
    proc = run_tool(*tool_args(sources))
    assert proc.returncode == 1 and proc.stderr.startswith("refresh_eop: error: ") and "\\xff.all" in proc.stderr


@pytest.mark.parametrize("key", ["finals", "c04", "leap", "out"])
def test_an_embedded_null_byte_is_refused(sources, tool, capsys, key):
    # As open() refuses it, with the tool's error line, not a traceback.
    paths = dict(sources, **{key: f"{sources[key]}\0.bak"})
    assert tool.main(list(map(str, tool_args(paths)))) == 1
    err = capsys.readouterr().err
    assert err.startswith("refresh_eop: error: ") and err.endswith(": embedded null byte\n"), err
    assert_unchanged(sources)


def finals_table(tn, p):
    return tn.EopTable.from_files(p["finals"])


def test_a_day_whose_pole_alone_is_predicted_is_predicted(sources):
    # Polar-motion flag P, UT1 flag I: the day's values are a prediction.
    tn = pytest.importorskip("tellurix_np")
    day = FIRST_PREDICTED - 1
    text = sources["finals"].read_text()
    line = finals_line(day, "I")
    sources["finals"].write_text(text.replace(line, line[:16] + "P" + line[17:]))
    table = finals_table(tn, sources)
    assert table.source[day - FIRST_FINALS] == tn.EOP_PREDICTED
    assert table.source[day - 1 - FIRST_FINALS] == tn.EOP_RAPID
    assert tn.eop_info(table)["first_predicted_mjd"] == day


@pytest.mark.parametrize("predicted, accepted", [(350, True), (349, False)])
def test_a_file_with_the_fewest_predicted_days(sources, predicted, accepted):
    # Bulletin A predicts a year ahead: 350 predicted days pass, 349 are a cut file.
    tn = pytest.importorskip("tellurix_np")
    text = sources["finals"].read_text()
    for mjd in range(FIRST_PREDICTED + predicted, LAST + 1):
        text = text.replace(finals_line(mjd, "P"), finals_line(mjd, " "))
    sources["finals"].write_text(text)
    if accepted:
        info = tn.eop_info(finals_table(tn, sources))
        assert info["last_mjd"] - info["first_predicted_mjd"] + 1 == predicted
    else:
        with pytest.raises(ValueError, match=rf"predictions for {predicted} days only"):
            finals_table(tn, sources)
