"""tools/gen_tables.py, the build step that turns data/ into C++ tables:
what it accepts, and its own message, with the file and line, for what it
refuses."""
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
TOOL = ROOT / "tools" / "gen_tables.py"
TABLES = ("leap_second_table.inc", "eop_table.inc", "nutation_table.inc")
# The committed table's first MJD and row count, which the messages quote.
_EOP_LINES = (ROOT / "data" / "eop_daily.csv").read_text().splitlines()[1:]
FIRST_MJD, EOP_ROWS = int(_EOP_LINES[0].split(",")[0]), len(_EOP_LINES)


def run_tool(data_dir, out_dir):
    return subprocess.run([sys.executable, str(TOOL), str(data_dir), str(out_dir)],
                          capture_output=True, text=True)


@pytest.fixture
def data(tmp_path):
    """A copy of data/ to edit."""
    return Path(shutil.copytree(ROOT / "data", tmp_path / "data"))


@pytest.fixture(scope="module")
def committed_tables(tmp_path_factory):
    out = tmp_path_factory.mktemp("tables")
    res = run_tool(ROOT / "data", out)
    assert res.returncode == 0, res.stderr
    return {name: (out / name).read_text() for name in TABLES}


def edit_lines(path, change):
    lines = path.read_text().splitlines(keepends=True)
    path.write_text("".join(change(lines)))


def replace_field(lines, line, column, text):
    """lines with field `column` of line number `line` (1 is the header) set to text."""
    i = line - 1
    fields = lines[i].rstrip("\n").split(",")
    fields[column] = text
    return lines[:i] + [",".join(fields) + "\n"] + lines[i + 1:]


def as_decimal(lines, columns):
    """Every whole number in the given columns written with a '.0'."""
    out = lines[:1]
    for line in lines[1:]:
        fields = line.rstrip("\n").split(",")
        for c in columns:
            fields[c] += ".0"
        out.append(",".join(fields) + "\n")
    return out


@pytest.mark.parametrize("name, columns", [
    ("nutation_iau1980.csv", range(5)),   # the argument multipliers
    ("eop_daily.csv", [0]),               # the MJDs
])
def test_whole_numbers_written_as_decimals_give_the_same_tables(data, tmp_path, committed_tables, name, columns):
    edit_lines(data / name, lambda lines: as_decimal(lines, columns))
    res = run_tool(data, tmp_path / "out")
    assert res.returncode == 0, res.stderr
    assert {n: (tmp_path / "out" / n).read_text() for n in TABLES} == committed_tables


def test_blank_lines_are_skipped(data, tmp_path, committed_tables):
    edit_lines(data / "leap_seconds.csv", lambda lines: lines[:3] + ["\n", "  \n"] + lines[3:] + ["\n"])
    res = run_tool(data, tmp_path / "out")
    assert res.returncode == 0, res.stderr
    assert (tmp_path / "out" / "leap_second_table.inc").read_text() == committed_tables["leap_second_table.inc"]


# Line numbers count from the header, line 1, blank lines included.
@pytest.mark.parametrize("name, change, message", [
    ("nutation_iau1980.csv", lambda lines: replace_field(lines, 3, 2, "1.5"),
     "nutation_iau1980.csv:3: argument multiplier '1.5' is not a whole number in -4..4"),
    ("nutation_iau1980.csv", lambda lines: replace_field(lines, 107, 0, "5"),
     "nutation_iau1980.csv:107: argument multiplier '5' is not a whole number in -4..4"),
    # Two blank lines before the faulty row move it to line 5.
    ("nutation_iau1980.csv", lambda lines: lines[:2] + ["\n", "\n"] + replace_field(lines, 3, 4, "-4.25")[2:],
     "nutation_iau1980.csv:5: argument multiplier '-4.25' is not a whole number in -4..4"),
    ("nutation_iau1980.csv", lambda lines: replace_field(lines, 2, 6, "abc"),
     "nutation_iau1980.csv:2: 'abc' is not a decimal number"),
    ("nutation_iau1980.csv", lambda lines: replace_field(lines, 2, 6, "1_000"),
     "nutation_iau1980.csv:2: '1_000' is not a decimal number"),
    ("nutation_iau1980.csv", lambda lines: replace_field(lines, 2, 6, "nan"),
     "nutation_iau1980.csv:2: 'nan' is not a decimal number"),
    ("nutation_iau1980.csv", lambda lines: replace_field(lines, 2, 6, ""),
     "nutation_iau1980.csv:2: '' is not a decimal number"),
    ("nutation_iau1980.csv", lambda lines: replace_field(lines, 4, 6, "1e999"),
     "nutation_iau1980.csv:4: '1e999' is too large for a double"),
    ("nutation_iau1980.csv", lambda lines: lines[:6] + ["0,0,0\n"] + lines[6:],
     "nutation_iau1980.csv:7: expected 9 fields, found 3"),
    ("eop_daily.csv", lambda lines: replace_field(lines, 2, 0, "48743.5"),
     "eop_daily.csv:2: MJD 48743.5 is not a whole day"),
    ("eop_daily.csv", lambda lines: lines[:10] + lines[11:],
     f"eop_daily.csv:11: MJD {FIRST_MJD + 10}, expected {FIRST_MJD + 9}: rows must be consecutive days"),
    ("eop_daily.csv", lambda lines: lines[:10] + ["\n"] + lines[11:],
     f"eop_daily.csv:12: MJD {FIRST_MJD + 10}, expected {FIRST_MJD + 9}: rows must be consecutive days"),
    ("eop_daily.csv", lambda lines: replace_field(lines, 2, 0, "4e9"),
     f"eop_daily.csv: MJDs 4000000000 to {4000000000 + EOP_ROWS - 1} do not fit a signed 32-bit int"),
    ("leap_seconds.csv", lambda lines: lines[:4] + [lines[3]] + lines[4:],
     "leap_seconds.csv:5: step date 2441683.5 is not after 2441683.5: step dates must increase strictly"),
    ("leap_seconds.csv", lambda lines: replace_field(lines, 2, 0, "2441499.0"),
     "leap_seconds.csv:2: step date 2441499.0 is not at 0h UTC (a Julian date ending in .5)"),
    ("leap_seconds.csv", lambda lines: lines[:1],
     "leap_seconds.csv: no data rows"),
    ("leap_seconds.csv", lambda lines: [],
     "leap_seconds.csv:1: expected columns ['step_jd', 'tai_minus_utc_s'], found None"),
    # The record of tools/refresh_eop.py, from which the sources of the rows come.
    ("README.md", lambda lines: [l.replace(f"{EOP_ROWS} rows", f"{EOP_ROWS - 1} rows") for l in lines],
     f"README.md: the record says {EOP_ROWS - 1} rows, MJD {FIRST_MJD} to {FIRST_MJD + EOP_ROWS - 1}; "),
    ("README.md", lambda lines: [l.replace("Reference rows: MJD", "Reference rows: mjd") for l in lines],
     "README.md: the record of tools/refresh_eop.py lacks its line matching"),
    ("README.md", lambda lines: [re.sub(r"first predicted day (\S+) \(MJD \d+\)", r"first predicted day \1 (MJD 99999)", l)
                                 for l in lines],
     "README.md: the parts of the table in the record do not follow each other"),
    ("README.md", lambda lines: [l for l in lines if "tools/refresh_eop.py: begin" not in l],
     "README.md: no record of tools/refresh_eop.py"),
])
def test_bad_input_is_refused_with_its_line(data, tmp_path, name, change, message):
    edit_lines(data / name, change)
    res = run_tool(data, tmp_path / "out")
    assert res.returncode == 1
    assert res.stderr.startswith(str(data) + "/" + message), res.stderr
    assert "Traceback" not in res.stderr
