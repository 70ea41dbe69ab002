"""Each example runs as a user would run it, in its own interpreter, and
prints numbers that make sense."""
import ast
import contextlib
import datetime
import importlib.util
import io
import math
import pathlib
import re
import subprocess
import sys
import time

import numpy as np
import pytest

import tellurix
import tellurix_np

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples"


def run_example(name, *args):
    proc = subprocess.run(
        [sys.executable, str(EXAMPLES / name), *args],
        capture_output=True, text=True, timeout=300, cwd=ROOT,
    )
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


def floats(text):
    return [float(x) for x in re.findall(r"[-+]?\d+\.\d+", text)]


def test_every_example_has_a_test():
    assert sorted(p.name for p in EXAMPLES.glob("*.py")) == [
        "dask_series.py", "eclipses.py", "eop_age.py", "passes.py", "plot_earth_orientation.py", "quickstart.py",
        "satellite_frames.py", "sgp4_to_itrf.py",
    ]


def test_eop_age(iers_data):
    # With the release the built-in table was made from, the file's rapid and
    # predicted days are the built-in ones; C04 and Bulletin A's own
    # observed series differ by milliseconds and tens of mas at most.
    out = run_example("eop_age.py")
    assert out.startswith(f"built-in table: astropy-iers-data {iers_data.__version__}\n")
    assert "known complete until 20" in out and "finals2000A.all" in out
    rows = {m[1]: floats(m[0]) for m in re.finditer(r"^  (\w[\w ]*?\w) +\d+ days .*$", out, flags=re.M)}
    assert rows["predicted"] == [0.0] * 3 and rows["Bulletin A rapid"] == [0.0] * 3
    ut1_ms, x_mas, y_mas = rows["IERS 20 C04"]
    assert 0 < ut1_ms < 10 and 0 < x_mas < 50 and 0 < y_mas < 50


def test_quickstart():
    before = time.time()
    out = run_example("quickstart.py")
    after = time.time()
    fixed, now = out.split("\nnow: ")
    assert fixed.startswith("fixed instant: 2020-3-20 12:30:15.0")
    assert "TAI-UTC 37.0 s" in fixed
    # 2020-03-20 12:30:15 UTC; TT = UTC + 37 s + 32.184 s.
    jd_utc = 2458928.5 + (12 * 3600 + 30 * 60 + 15) / 86400
    assert f"JD  UTC {jd_utc:.9f}" in fixed
    assert f"JD  TT  {jd_utc + 69.184 / 86400:.9f}" in fixed
    matrix = [floats(l) for l in fixed.splitlines() if l.strip().startswith("[")]
    assert len(matrix) == 3 and all(len(row) == 3 for row in matrix)
    for i in range(3):  # orthonormal rows, to the 12 printed decimals
        for j in range(3):
            dot = sum(matrix[i][k] * matrix[j][k] for k in range(3))
            assert dot == pytest.approx(float(i == j), abs=1e-11)
    # now() is the current UTC instant: its JD UTC lies within the run.
    (jd_now,) = re.findall(r"JD  UTC (\d+\.\d+)", now)
    to_jd = lambda t: t / 86400 + 2440587.5
    assert to_jd(before) - 1e-8 <= float(jd_now) <= to_jd(after) + 1e-8
    for scale in ("UT1", "TAI", "TT ", "UTC"):
        assert f"JD  {scale}" in now and f"MJD {scale}" in now
    assert "GMST" in now and "GAST" in now and "pole x_p" in now
    # The table's rows near the present are Bulletin A's, never C04's.
    assert "(IERS 20 C04)" in fixed and "C04" not in now


def test_satellite_frames():
    out = run_example("satellite_frames.py")
    epoch, day = out.split("\n\n")
    # Published positions (Vallado et al. 2006) agree to about a metre: the
    # built-in IERS 20 C04 UT1-UTC differs from theirs by 0.46 ms (0.27 m).
    # A frame fault is far larger: a swapped pole 10 m, a missing equation of
    # the equinoxes hundreds of metres, 1 ms of UT1 0.6 m.
    published = dict(re.findall(r"^(GTOD|ITRF|J2000) .* (\d+\.\d+) m$", epoch, flags=re.M))
    assert float(published["GTOD"]) < 1.0
    assert float(published["ITRF"]) < 1.0
    assert float(published["J2000"]) < 2.0
    assert "step by step: 0.000 mm" in epoch

    rows = [floats(l) for l in day.splitlines()[2:]]
    assert [r[0] for r in rows] == pytest.approx([float(h) for h in range(25)], abs=1e-6)
    radius = math.dist((0, 0, 0), rows[0][1:4])
    for r in rows:
        gtod, itrf, j2000, angle = r[1:4], r[4:7], r[7:10], r[10]
        for v in (gtod, itrf, j2000):  # rotations keep the length
            assert math.dist((0, 0, 0), v) == pytest.approx(radius, abs=1e-5)
        assert gtod[2] == rows[0][3]  # GTOD turns about the TEME z axis
        # Over one day J2000 moves by metres only (precession, nutation).
        assert math.dist(j2000, rows[0][7:10]) < 0.01
    angles = [r[10] for r in rows]
    assert min(angles) < 5 and max(angles) > 90  # the ITRF direction circles the pole


def test_plot_earth_orientation(tmp_path):
    pytest.importorskip("matplotlib")
    png = tmp_path / "eop.png"
    out = run_example("plot_earth_orientation.py", str(png))
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert png.stat().st_size > 20_000
    # The whole table: from 1972-01-01 to the last predicted day, with the
    # predictions of the last year or so.
    rows = (ROOT / "data" / "eop_daily.csv").read_text().splitlines()[1:]
    assert out.startswith(f"{len(rows)} daily rows from 1972-1-1 0:0:0.0 to ")
    (predicted,) = re.findall(r"^predicted from .*: (\d+) days of IERS Bulletin A predictions$", out, flags=re.M)
    assert 300 < int(predicted) < 400
    assert ("27 leap seconds: 1972-7-1, 1973-1-1, 1974-1-1, 1975-1-1, 1976-1-1, 1977-1-1, 1978-1-1, "
            "1979-1-1, 1980-1-1, 1981-7-1, 1982-7-1, 1983-7-1, 1985-7-1, 1988-1-1, 1990-1-1, 1991-1-1, "
            "1992-7-1, 1993-7-1, 1994-7-1, 1996-1-1, 1997-7-1, 1999-1-1, 2006-1-1, 2009-1-1, 2012-7-1, "
            "2015-7-1, 2017-1-1") in out
    (dut1_line,) = [l for l in out.splitlines() if l.startswith("UT1-UTC")]
    low, high = floats(dut1_line)
    assert -0.9 < low < -0.5 and 0.5 < high < 0.9  # leap seconds keep |UT1-UTC| < 0.9 s
    assert out.rstrip().endswith(f"wrote {png}")


@pytest.fixture(scope="module")
def dask_series():
    """The example as a module, for its chunk functions (skips without
    dask.distributed)."""
    pytest.importorskip("dask.distributed")
    spec = importlib.util.spec_from_file_location("dask_series", EXAMPLES / "dask_series.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.mark.parametrize("cluster", ["LocalCluster", "scheduler"])
def test_dask_series_on_two_workers_is_the_one_process_result(dask_series, tmp_path, cluster):
    # Three days at 30 s in tasks of two days (the second task one day
    # shorter), across the leap second at the end of 2016.
    out = tmp_path / "series.npz"
    args = ["--start", "2016-12-31", "--days", "3", "--cadence", "30", "--chunk-days", "2", "--save", str(out)]
    if cluster == "scheduler":
        from dask.distributed import LocalCluster

        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=None) as local:
            stdout = run_example("dask_series.py", *args, "--scheduler", local.scheduler_address)
        assert f"scheduler {local.scheduler_address}: 2 worker(s)" in stdout
    else:
        stdout = run_example("dask_series.py", *args, "--workers", "2")
        assert "LocalCluster: 2 worker(s)" in stdout
    saved = np.load(out)

    span = dask_series.Days(datetime.date(2016, 12, 31), 3, 30)
    chunks = span.chunks(2)
    assert [(c.start, c.days, c.offset) for c in chunks] == [
        (datetime.date(2016, 12, 31), 2, 0), (datetime.date(2017, 1, 2), 1, 5760)]
    parts = [dask_series.chunk_series(c) for c in chunks]
    for name, shape in (("jd_utc", (8640,)), ("gast", (8640,)), ("itrf_to_j2000", (8640, 3, 3))):
        expected = np.concatenate([p[name] for p in parts])
        assert saved[name].shape == shape
        assert saved[name].tobytes() == expected.tobytes()  # bit for bit
    # Each task starts at its day's 0h exactly.
    for c in chunks:
        assert saved["jd_utc"][c.offset] == tellurix.DateTime(c.start.year, c.start.month, c.start.day).jd_utc

    # The example's whole-span reference is the elements of one linspace; the
    # chunks differ from it by the rounding of the spacing, one ulp at most.
    first, last = span.first_and_last()
    whole = np.array(tellurix.linspace(first, last, span.size).jd_utc())
    assert dask_series.whole_span_jd_utc(span, 0, span.size).tobytes() == whole.tobytes()
    ulp = np.abs(saved["jd_utc"] - whole) / np.spacing(whole)
    assert ulp.max() <= 1.0
    assert float(saved["max_diff_ulp"]) == ulp.max()
    assert f"= {ulp.max():.0f} ulp" in stdout


def test_dask_array_series_does_not_depend_on_the_chunks(dask_series, tmp_path):
    # Chunks of 1000 instants, which start anywhere in a day, on two worker
    # processes: every value is that of one call over the whole span.
    out = tmp_path / "arrays.npz"
    stdout = run_example("dask_series.py", "--start", "2016-12-31", "--days", "3", "--cadence", "30",
                         "--arrays", "1000", "--workers", "2", "--save", str(out))
    assert "a dask.array of datetime64 in chunks of 1000 instants" in stdout
    saved = np.load(out)
    t = np.datetime64("2016-12-31T00:00:00") + np.arange(8640) * np.timedelta64(30, "s")
    whole = tellurix_np.derive(t)
    assert saved["jd_utc"].tobytes() == whole.jd_utc.tobytes()
    assert saved["gast"].tobytes() == whole.gast.tobytes()
    assert saved["itrf_to_j2000"].tobytes() == tellurix_np.matrix("itrf", "j2000", t).tobytes()
    # The exact instants against one linspace over the span: its elements
    # are spaced in one double Julian date, one ulp off at most.
    span = dask_series.Days(datetime.date(2016, 12, 31), 3, 30)
    spaced = np.array(tellurix.linspace(*span.first_and_last(), span.size).jd_utc())
    assert (np.abs(saved["jd_utc"] - spaced) / np.spacing(spaced)).max() <= 1.0


def test_sgp4_to_itrf():
    pytest.importorskip("sgp4")
    out = run_example("sgp4_to_itrf.py", "--hours", "3")
    assert out.startswith("ISS (TLE epoch 2458827.193395 JD UTC): 1081 SGP4 states every 10 s over 3 h")
    # The DateTime route differs only by its one-double instants: 2458827.x
    # is held to 2**-31 day, so an instant is up to 20.1 us off, in which
    # the ground at the ISS's 6800 km turns by 0.496 km/s * 20.1 us = 10.0 mm.
    (apart,) = re.findall(r"at most (\d+\.\d+) mm apart", out)
    assert float(apart) < 10.5
    # 7.66 km/s in inertial space; relative to the ground the Earth's
    # rotation (0.46 km/s at the equator, eastward) takes some away.
    inertial, ground = floats(re.search(r"^speed: .*$", out, flags=re.M).group())
    assert inertial == pytest.approx(7.66, abs=0.01)
    assert 7.2 < ground < 7.5
    rows = [floats(l) for l in out.splitlines() if re.match(r"^\s+\d+\.\d ", l)]
    assert len(rows) == 10 and all(abs(r[1]) <= 51.8 and 400 < r[3] < 440 for r in rows)
    low, high = floats(re.search(r"^latitude from .*$", out, flags=re.M).group())[:2]
    assert low == pytest.approx(-51.8, abs=0.2) and high == pytest.approx(51.8, abs=0.2)


def test_passes(tmp_path):
    pytest.importorskip("sgp4")
    pytest.importorskip("matplotlib")
    png = tmp_path / "sky.png"
    out = run_example("passes.py", "--png", str(png))
    assert out.startswith("ISS over Darmstadt (49.8713 N, 8.6227 E, 144 m): 24 h from the TLE epoch, mask 10 "
                          "degrees")
    rows = [l.split() for l in out.splitlines() if re.match(r"^\s+\d+  \d{4}-", l)]
    # Five passes that day, the first already in progress at the TLE's
    # epoch (a general-purpose peer reports it too).
    assert len(rows) == 5
    assert rows[0][1:3] == ["2019-12-09", "16:38:29"] and rows[0][-5:] == ["in", "progress", "at", "the", "epoch"]
    for row in rows:
        rise, top, set_ = (np.datetime64(f"{row[d]}T{row[d + 1]}") for d in (1, 3, 5))
        assert rise < top < set_ and np.timedelta64(30, "s") < set_ - rise < np.timedelta64(12, "m")
        max_el, az_rise, range_rate = float(row[7]), float(row[8]), float(row[9])
        assert 10 < max_el <= 90 and 0 <= az_rise < 360
        assert -7.7 < range_rate < 0  # rising: coming closer, below the orbital speed
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert out.rstrip().endswith(f"wrote {png}")


def test_eclipses(tmp_path):
    pytest.importorskip("sgp4")
    pytest.importorskip("matplotlib")
    timeline, sky = tmp_path / "timeline.png", tmp_path / "sky.png"
    out = run_example("eclipses.py", "--png", str(timeline), "--sky-png", str(sky))
    fleet_text, visible_text = out.split("\n\nISS over ")

    # The fleet's day: a row per satellite with its passages, the minutes in
    # the umbra and in the penumbra alone, the percentage of the day in the
    # shadow and the least part of the Sun's disc seen.
    (total,) = re.findall(r"^Eclipses of 12 satellites from 2019-12-10 00:00:00 to 2019-12-11 00:00:00 UTC: "
                          r"(\d+) passages through the shadow$", fleet_text, flags=re.M)
    rows = {m[1]: m[2].split() for m in re.finditer(
        r"^(\S.*?)  +(\d+ +\d+\.\d +\d+\.\d +\d+\.\d% +(?:\d\.\d{3}|-))$", fleet_text, flags=re.M)}
    assert len(rows) == 12 and int(total) == sum(int(r[0]) for r in rows.values())
    for count, umbra, penumbra, percent, _ in rows.values():
        assert (float(umbra) + float(penumbra)) / 14.4 == pytest.approx(float(percent[:-1]), abs=0.06)
    # The same totals from a 5 s scan of the part of the Sun's disc each
    # satellite sees (illumination, on the example's own satellites): each
    # passage's ends are up to 5 s off on the scan, and the minutes are
    # printed to 3 s.
    spec = importlib.util.spec_from_file_location("eclipses_example", EXAMPLES / "eclipses.py")
    example = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(example)
    names, sats = example.fleet()
    assert list(rows) == names
    for line in (*example.ISS_TLE, *(line for tle in example.OTHER_TLES.values() for line in tle)):
        digits = sum(int(c) if c.isdigit() else c == "-" for c in line[:68])  # the TLE checksum: '-' counts 1
        assert len(line) == 69 and digits % 10 == int(line[68]), line
    from sgp4.api import SatrecArray

    t = example.DAY + np.arange(0, 86400, 5) * np.timedelta64(1, "s")
    jd, fr = example.julian(t)
    error, r, _ = SatrecArray(sats).sgp4(jd, fr)
    assert not error.any()
    lit = tellurix_np.illumination(r, jd, fr, frame="teme")
    for name, seen in zip(names, lit):
        count, umbra, penumbra, _, least = rows[name]
        slack = int(count) * 10 / 60 + 0.05
        assert float(umbra) == pytest.approx(np.count_nonzero(seen == 0) * 5 / 60, abs=slack)
        assert float(penumbra) == pytest.approx(np.count_nonzero((seen > 0) & (seen < 1)) * 5 / 60, abs=slack)
        if least != "-":
            assert float(least) == pytest.approx(seen.min(), abs=0.01)  # 0.0066 per 5 s at the 07:28 orbit's deepest
    # Where the bounds are plain: no shadow for a plane turned more than 69.7
    # degrees from the Sun (the Earth's radius seen from the ISS's 6800 km),
    # nor for the geostationary satellite in December; a cylinder of the
    # Earth's radius bounds the rest, 38.8% of a circular orbit at 6800 km.
    # The 07:28 sun-synchronous orbit, on the edge of its eclipse season,
    # grazes the penumbra at each of its 14.57 orbits, and no more.
    assert rows["LEO 2 (node 166.2)"] == rows["GEO"] == ["0", "0.0", "0.0", "0.0%", "-"]
    for name in names[:8]:
        if name != "LEO 2 (node 166.2)":
            assert rows[name][0] in ("15", "16") and 25 < float(rows[name][3][:-1]) < 38.8
    graze = rows["SSO 07:28"]
    assert graze[0] in ("14", "15") and graze[1] == "0.0" and 0 < float(graze[4]) < 1

    # The visible passes: five in four evenings, each a part of a pass above
    # the 5 degree mask, its ends the mask's or the shadow's (the Sun's
    # elevation at the station is -10 to -27 degrees in all of them).
    assert visible_text.startswith("Darmstadt (49.8713 N, 8.6227 E, 144 m): 4 days from 2019-12-09 00:00:00 UTC, "
                                   "mask 5 degrees, Sun below -6 degrees")
    passes = [l.split() for l in visible_text.splitlines() if re.match(r"^\d{4}-\d\d-\d\d ", l)]
    assert len(passes) == 5
    for row in passes:
        start, top, end = (np.datetime64(f"{row[d]}T{row[d + 1]}") for d in (0, 3, 6))
        assert start < top < end and end - start < np.timedelta64(12, "m")
        el_start, el_top, el_end = float(row[2]), float(row[5]), float(row[8])
        assert 5.0 <= el_start <= el_top <= 90 and 5.0 <= el_end <= el_top
        for el, reason in ((el_start, row[9]), (el_end, row[10])):
            assert reason in ("rise/set", "shadow") and (el == 5.0) == (reason == "rise/set")
        assert -3 < float(row[11]) < 3  # the ISS's standard -1.8, from 590 to 1800 km
    assert [r[10] for r in passes].count("shadow") == 1  # the 18:14 pass of the first evening
    assert f"the brightest at magnitude {min((r[11] for r in passes), key=float)}" in visible_text

    for png in (timeline, sky):
        assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert out.rstrip().endswith(f"wrote {timeline}\nwrote {sky}")


def readme_blocks():
    text = (ROOT / "README.md").read_text()
    return re.findall(r"```python\n(.*?)```", text, flags=re.S)


# A comment that begins like a value documents what the expression before it
# shows: its repr, or for a print() the text it prints.  Other comments
# ("# UTC calendar fields") describe.  "..." in a documented value stands
# for any text (digits that vary or are too many to show).
DOCUMENTED = re.compile(r"[<(\[{'\"]|-?\d")


def shown_as(comment, text):
    pattern = ".*?".join(re.escape(part) for part in comment.split("..."))
    return re.fullmatch(pattern, text) is not None


@pytest.mark.parametrize("block", readme_blocks())
def test_readme_code_runs_and_shows_what_it_documents(block):
    """Every Python block of the README runs, and every output it documents
    in a comment is the output: `x  # <DateTime: ...>` has that repr,
    `print(x)  # 2000-1-1 12:0:0.0` prints that line."""
    namespace = {}
    lines = block.splitlines()
    checked = 0
    for node in ast.parse(block).body:
        if isinstance(node, ast.Expr):
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                value = eval(compile(ast.Expression(node.value), "README", "eval"), namespace)
            _, _, comment = lines[node.end_lineno - 1].partition("# ")
            comment = comment.strip()
            if DOCUMENTED.match(comment):
                is_print = isinstance(node.value, ast.Call) and getattr(node.value.func, "id", None) == "print"
                shown = printed.getvalue().removesuffix("\n") if is_print else repr(value)
                assert shown_as(comment, shown), f"{ast.unparse(node)} shows {shown!r}, documented {comment!r}"
                checked += 1
        else:
            exec(compile(ast.Module([node], type_ignores=[]), "README", "exec"), namespace)
    assert checked  # every block documents some output
