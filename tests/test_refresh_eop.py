"""tools/refresh_eop.py, the tool that makes data/eop_daily.csv: the committed
table is what it makes from the pinned astropy-iers-data, and bad input stops
it with a clear message before any file is touched.

The bad-input cases run on small source files written here in the formats of
the IERS files: C04 from 1972-01-01 across the leap second of 1972-07-01,
then Bulletin A rapid values and predictions for a few days."""
import re
import subprocess
import sys
from datetime import date
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
TOOL = ROOT / "tools" / "refresh_eop.py"
MJD_EPOCH = date(1858, 11, 17).toordinal()
RECORD = re.compile(r"<!-- Written by tools/refresh_eop.py: begin -->\n.*?<!-- Written by tools/refresh_eop.py: end -->\n",
                    flags=re.S)

LAST_C04, FIRST_PREDICTED, LAST = 41503, 41508, 41512  # 1972-07-05, -07-10, -07-14


def run_tool(*args):
    return subprocess.run([sys.executable, str(TOOL), *map(str, args)], capture_output=True, text=True,
                          timeout=120)


def civil(mjd):
    return date.fromordinal(mjd + MJD_EPOCH)


def ut1_minus_utc(mjd):
    """A UT1-UTC that drifts by -2.5 ms a day and jumps by +1 s on 1972-07-01."""
    return -0.0455 - 0.0025 * (mjd - 41317) + (1.0 if mjd >= 41499 else 0.0)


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
             "#    MJD        Date        TAI-UTC (s)", "#"]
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
    finals = [finals_line(m, "I") for m in range(41400, FIRST_PREDICTED)]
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
    return ["--c04", p["c04"], "--finals", p["finals"], "--leap-seconds", p["leap"], "--out", p["out"]]


def test_makes_the_table_from_c04_then_bulletin_a(sources):
    proc = run_tool(*tool_args(sources))
    assert proc.returncode == 0, proc.stderr
    lines = sources["out"].read_text().splitlines()
    assert lines[0] == "mjd,px_arcsec,ut1_minus_utc_s,py_arcsec"
    assert [int(l.split(",")[0]) for l in lines[1:]] == list(range(41317, LAST + 1))
    # Shortest decimal text of the source fields: 0.030000 -> 0.03.
    assert lines[1] == "41317,0.03,-0.0455,0.02"
    assert lines[1 + 41498 - 41317] == "41498,0.0481,-0.498,0.01095"
    assert lines[1 + 41499 - 41317] == "41499,0.0482,0.4995,0.0109"  # after the leap second
    assert lines[-1] == "41512,0.0495,0.467,0.01025"                  # a predicted day
    readme = (sources["out"].parent / "README.md").read_text()
    assert readme.startswith("old readme\n")
    (record,) = RECORD.findall(readme)
    assert "1972-01-01 (MJD 41317) to 1972-07-14 (MJD 41512)" in record
    assert "C04 to 1972-07-05" in record and "first predicted day 1972-07-10 (MJD 41508)" in record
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
    replace_field(p["c04"], 41450, f"{ut1_minus_utc(41450):12.7f}", f"{ut1_minus_utc(41450) + 1:12.7f}")
    return "from 1972-05-12 to 1972-05-13, more than 0.01 s without a leap second"


@pytest.mark.parametrize("damage", [
    break_missing_file, break_truncated_c04, break_truncated_finals, break_non_numeric_field,
    break_missing_day, break_extra_leap_second, break_jump_without_leap_second,
])
def test_bad_input_stops_the_tool_and_leaves_the_files_alone(sources, damage):
    expected = damage(sources)
    proc = run_tool(*tool_args(sources))
    assert proc.returncode == 1
    assert proc.stdout == ""
    assert proc.stderr.startswith("refresh_eop: error: ") and expected in proc.stderr, proc.stderr
    out_dir = sources["out"].parent
    assert sources["out"].read_text() == "old table\n"
    assert (out_dir / "README.md").read_text() == "old readme\n"
    assert sorted(p.name for p in out_dir.iterdir()) == ["README.md", "eop_daily.csv"]


def test_the_committed_table_is_what_the_tool_makes_from_the_pinned_sources(iers_data, tmp_path):
    # The defaults are the files of the installed astropy-iers-data.
    out = tmp_path / "eop_daily.csv"
    proc = run_tool("--out", out)
    assert proc.returncode == 0, proc.stderr
    assert out.read_bytes() == (ROOT / "data" / "eop_daily.csv").read_bytes()
    # The record of the sources in data/README.md is the one it writes.
    (record,) = RECORD.findall((tmp_path / "README.md").read_text())
    assert f"Made from astropy-iers-data {iers_data.__version__}:" in record
    assert RECORD.findall((ROOT / "data" / "README.md").read_text()) == [record]
