"""The tellurix command, run as a user runs it, in a subprocess: the
installed script where the tellurix_np under test has the command's package
installed beside it, else `python -m tellurix_cli` from this tree's
src/cli over the tellurix_np under test."""
import csv
import io
import json
import os
import pathlib
import pty
import re
import shlex
import signal
import subprocess
import sys
import sysconfig
import threading

import numpy as np
import pytest

import tellurix_np as tn

sgp4_api = pytest.importorskip("sgp4.api")
from sgp4.exporter import export_omm, export_tle  # noqa: E402
from sgp4.io import compute_checksum  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "examples" / "data"
STATIONS = {"Darmstadt": (49.8713, 8.6227, 144.0), "Kiruna": (67.8571, 20.9644, 402.0)}
STATION_ARGS = [arg for name, s in STATIONS.items() for arg in ("--station", f"{name}={s[0]},{s[1]},{s[2]}")]
WINDOW = ["--start", "2006-06-26T00:00:00Z", "--stop", "2006-06-27T00:00:00Z", "--min-elevation", "10"]
ISS = ("ISS (ZARYA)",
       "1 25544U 98067A   19343.69339541  .00001764  00000-0  38792-4 0  9991",
       "2 25544  51.6439 211.2001 0007417  17.6667  85.6398 15.50103472202482")


def command():
    """The command's argv prefix and environment."""
    modules = pathlib.Path(tn.__file__).resolve().parent
    env = dict(os.environ, COLUMNS="80")
    if (modules / "tellurix_cli" / "__init__.py").is_file():
        script = pathlib.Path(sysconfig.get_path("scripts")) / "tellurix"
        return ([str(script)] if script.is_file() else [sys.executable, "-m", "tellurix_cli"]), env
    source = ROOT / "src" / "cli"
    if not (source / "tellurix_cli" / "__init__.py").is_file():
        pytest.skip("the tellurix command is neither installed beside tellurix_np nor in this tree")
    env["PYTHONPATH"] = os.pathsep.join([str(source), str(modules)] + [p for p in [env.get("PYTHONPATH")] if p])
    return [sys.executable, "-m", "tellurix_cli"], env


@pytest.fixture(scope="module")
def tellurix():
    prefix, env = command()

    def run(*args, stdin=None):
        return subprocess.run(prefix + [str(a) for a in args], input=stdin, capture_output=True, text=True,
                              env=env, cwd=ROOT, timeout=300)

    run.prefix, run.env = prefix, env
    return run


def restore_sigint():
    # A suite run in the background (nohup, a shell's &) leaves SIGINT
    # ignored, and Python then never raises KeyboardInterrupt for it.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def on_terminal(tellurix, *args, interrupt=False):
    """Run the command with a terminal (a pseudo-terminal) as its standard
    error; with interrupt, send it SIGINT once its progress bar shows.
    Returns (status, standard output, what the terminal received)."""
    master, slave = pty.openpty()
    child = subprocess.Popen(tellurix.prefix + [str(a) for a in args], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=slave, env=tellurix.env, cwd=ROOT,
                             preexec_fn=restore_sigint)
    os.close(slave)
    seen, bar = bytearray(), threading.Event()

    def read():
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the child's end closed
                break
            if not chunk:
                break
            seen.extend(chunk)
            if b" s left" in seen:
                bar.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        if interrupt:
            assert bar.wait(120), bytes(seen)
            child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
        reader.join(10)
        os.close(master)
    return child.returncode, out.decode(), bytes(seen).decode(errors="replace")


def tle_text(entries):
    return "".join(f"{name}\n{l1}\n{l2}\n" if name else f"{l1}\n{l2}\n" for name, l1, l2 in entries)


def with_checksum(line):
    return line[:68] + str(compute_checksum(line[:68]))


def catalogue(n):
    """n copies of the ISS's elements, mean anomaly and node spread, as TLE
    text (the catalogue of benchmarks/bench_passes.py)."""
    iss = sgp4_api.Satrec.twoline2rv(*ISS[1:])
    entries = []
    for k in range(n):
        s = sgp4_api.Satrec()
        s.sgp4init(sgp4_api.WGS72, "i", 10000 + k, iss.jdsatepoch + iss.jdsatepochF - 2433281.5, iss.bstar,
                   iss.ndot, iss.nddot, iss.ecco, iss.argpo, iss.inclo, (iss.mo + 2 * np.pi * k / n) % (2 * np.pi),
                   iss.no_kozai, (iss.nodeo + 2 * np.pi * ((k * 7) % n) / n) % (2 * np.pi))
        entries.append((f"SAT {k}", *export_tle(s)))
    return tle_text(entries)


# ---- The rows -------------------------------------------------------------------

def parse(text, form):
    """The rows of CSV or JSON output, each value as JSON gives it (an empty
    CSV cell of a number or an instant None, as JSON's null)."""
    if form == "json":
        return json.loads(text)
    rows = list(csv.DictReader(io.StringIO(text)))
    for row in rows:
        for key, value in row.items():
            if key in ("name", "station"):
                continue
            if value == "":
                row[key] = None
            elif key == "satellite":
                row[key] = int(value)
            elif value in ("true", "false"):
                row[key] = value == "true"
            elif key.endswith(("_deg", "_km", "_s")) or key in ("min_illumination", "magnitude"):
                row[key] = float(value)
    return rows


def ns(iso):
    assert iso.endswith("Z") and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", iso)
    return np.datetime64(iso[:-1], "ns").astype(np.int64)


# The command's columns: the library's column of each and its unit there
# (time: ns since 1970, None for NaT; deg: radians as degrees rounded to the
# six decimals written; num: as given, rounded so; s: the seconds between
# two instants; flag; start/end: a reason as its word at the start or end).
PASSES = {"rise": ("rise", "time"), "rise_azimuth_deg": ("rise_azimuth", "deg"),
          "culmination": ("culmination", "time"), "culmination_azimuth_deg": ("culmination_azimuth", "deg"),
          "max_elevation_deg": ("max_elevation", "deg"), "culmination_range_km": ("culmination_range", "num"),
          "set": ("set", "time"), "set_azimuth_deg": ("set_azimuth", "deg"),
          "starts_before": ("starts_before", "flag"), "ends_after": ("ends_after", "flag"),
          "interrupted": ("interrupted", "flag")}
ECLIPSES = {"penumbra_start": ("penumbra_start", "time"), "umbra_start": ("umbra_start", "time"),
            "umbra_end": ("umbra_end", "time"), "penumbra_end": ("penumbra_end", "time"),
            "umbra_duration_s": (("umbra_start", "umbra_end"), "s"),
            "min_illumination": ("min_illumination", "num"), "starts_before": ("starts_before", "flag"),
            "ends_after": ("ends_after", "flag"), "interrupted": ("interrupted", "flag")}
VISIBLE = {"start": ("start", "time"), "start_azimuth_deg": ("start_azimuth", "deg"),
           "start_elevation_deg": ("start_elevation", "deg"), "culmination": ("culmination", "time"),
           "culmination_azimuth_deg": ("culmination_azimuth", "deg"),
           "culmination_elevation_deg": ("culmination_elevation", "deg"),
           "culmination_range_km": ("culmination_range", "num"), "end": ("end", "time"),
           "end_azimuth_deg": ("end_azimuth", "deg"), "end_elevation_deg": ("end_elevation", "deg"),
           "phase_angle_deg": ("phase_angle", "deg"), "start_reason": ("start_reason", "start"),
           "end_reason": ("end_reason", "end")}
REASONS = {tn.REASON_RISE_OR_SET: ("rise", "set"), tn.REASON_SHADOW: ("shadow", "shadow"),
           tn.REASON_TWILIGHT: ("twilight", "twilight"), tn.REASON_WINDOW_EDGE: ("window edge", "window edge"),
           tn.REASON_PROPAGATION_ERROR: ("propagation error", "propagation error")}


def in_units(value, unit):
    if unit == "time":
        return None if np.isnat(value) else value.astype(np.int64)
    if unit == "s":
        start, end = value
        return None if np.isnat(start) else (end - start).astype("timedelta64[ns]").astype(np.int64) / 1e9
    if unit == "flag":
        return bool(value)
    if unit in ("start", "end"):
        return REASONS[int(value)][unit == "end"]
    return round(float(np.degrees(value) if unit == "deg" else value), 6)


def library_rows(path, search, units, stations=()):
    """search(propagate) -> a tellurix_np result over the TLEs of a file (a
    name before each), its rows as dicts in the command's units."""
    lines = path.read_text().splitlines()
    names = lines[0::3]
    sats = [sgp4_api.Satrec.twoline2rv(lines[i + 1], lines[i + 2]) for i in range(0, len(lines), 3)]
    result = search(sgp4_api.SatrecArray(sats).sgp4)
    rows = []
    for i in range(len(result)):
        row = {"satellite": sats[result.satellite[i]].satnum, "name": names[result.satellite[i]]}
        if stations:
            row["station"] = stations[result.station[i]]
        for key, (column, unit) in units.items():
            value = tuple(result[c][i] for c in column) if unit == "s" else result[column][i]
            row[key] = in_units(value, unit)
        rows.append(row)
    return rows


DAY = (np.datetime64("2006-06-26"), np.datetime64("2006-06-27"))
LAT, LON, HEIGHT = np.array(list(STATIONS.values())).T
ALL_STATIONS = ["--stations", "examples/data/stations.csv"]  # Darmstadt, Kiruna, Kourou
FILE_STATIONS = (np.radians([49.8713, 67.8571, 5.2515]), np.radians([8.6227, 20.9644, -52.8047]),
                 np.array([144.0, 402.0, 14.0]) / 1000)
# 2006-06-27 over the three stations, horizon mask: rows that start and end
# by rise and set, shadow, twilight and the window's edges.
VISIBLE_DAY = ["--start", "2006-06-27", "--days", "1"]
SAME_ROWS = [  # (id, the command's arguments, the library's search, units, stations, fewest rows expected)
    ("passes", ["passes", *STATION_ARGS, *WINDOW],
     lambda p: tn.passes(p, np.radians(LAT), np.radians(LON), HEIGHT / 1000, *DAY, min_elevation=np.radians(10.0)),
     PASSES, list(STATIONS), 30),
    # Passages that stay in the penumbra (NAVSTAR 53's of July 6 and 7,
    # min_illumination 0.99 and 0.41), and passages cut by the window.
    ("eclipses", ["eclipses", "--start", "2006-07-06", "--days", "1.5"],
     lambda p: tn.eclipses(p, np.datetime64("2006-07-06"), np.datetime64("2006-07-07T12:00")), ECLIPSES, (), 50),
    ("eclipses atmosphere", ["eclipses", "--start", "2006-07-06", "--days", "1.5", "--atmosphere", "80"],
     lambda p: tn.eclipses(p, np.datetime64("2006-07-06"), np.datetime64("2006-07-07T12:00"), atmosphere=80.0),
     ECLIPSES, (), 50),
    ("visible", ["passes", *ALL_STATIONS, *VISIBLE_DAY, "--visible"],
     lambda p: tn.visible_passes(p, *FILE_STATIONS, np.datetime64("2006-06-27"), np.datetime64("2006-06-28"),
                                 max_sun_elevation=np.radians(-6.0)),
     VISIBLE, ["Darmstadt", "Kiruna", "Kourou"], 20),
    ("visible options", ["passes", *ALL_STATIONS, *VISIBLE_DAY, "--min-elevation", "5", "--visible", "--lit", "any",
                         "--max-sun-elevation", "-12", "--std-magnitude", "4.5"],
     lambda p: tn.visible_passes(p, *FILE_STATIONS, np.datetime64("2006-06-27"), np.datetime64("2006-06-28"),
                                 min_elevation=np.radians(5.0), max_sun_elevation=np.radians(-12.0), lit="any",
                                 std_magnitude=np.full(9, 4.5)),
     dict(VISIBLE, magnitude=("magnitude", "num")), ["Darmstadt", "Kiruna", "Kourou"], 15),
]


@pytest.mark.parametrize("form", ["csv", "json"])
@pytest.mark.parametrize("args, search, units, stations, fewest", [c[1:] for c in SAME_ROWS],
                         ids=[c[0] for c in SAME_ROWS])
def test_rows_are_the_library_calls(tellurix, form, args, search, units, stations, fewest):
    # Row for row and value for value: the degrees, km and other numbers as
    # the library's rounded to the six decimals written, the instants within
    # half the millisecond they are rounded to, the umbra's length within
    # half the millisecond it is rounded to (from the instants themselves,
    # not their rounded text), an instant the library leaves out (NaT)
    # empty or null.  So CSV and JSON read back to the same values.
    proc = tellurix(args[0], DATA / "satellites.tle", *args[1:], "--format", form)
    assert proc.returncode == 0 and proc.stderr == ""
    got, expected = parse(proc.stdout, form), library_rows(DATA / "satellites.tle", search, units, stations)
    assert len(expected) > fewest and len(got) == len(expected)
    for row, want in zip(got, expected):
        for key, (_, unit) in units.items():
            if unit == "time" and want[key] is not None:
                assert abs(ns(row[key]) - want[key]) <= 500_000, (key, row, want)
                row[key] = want[key]
            elif unit == "s" and want[key] is not None:
                assert abs(row[key] - want[key]) <= 0.0005 + 1e-9, (key, row, want)
                row[key] = want[key]
        assert row == want


TABLE_INSTANT = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")


@pytest.mark.parametrize("args, last", [
    (SAME_ROWS[1][1], lambda row: "  " + " ".join(k for k in ("starts_before", "ends_after", "interrupted") if row[k])),
    (SAME_ROWS[3][1], lambda row: f"  {row['start_reason']}  +{row['end_reason']}"),
], ids=["eclipses", "visible"])
def test_the_table_shows_the_rows(tellurix, args, last):
    # One line a row under the headings, in the rows' order: its satellite
    # and names, its instants in their order (none where the umbra is
    # empty: the eclipses have such rows), and last the flags that are set
    # or the reasons as words.
    table = tellurix(args[0], DATA / "satellites.tle", *args[1:])
    rows = parse(tellurix(args[0], DATA / "satellites.tle", *args[1:], "--format", "csv").stdout, "csv")
    lines = table.stdout.splitlines()
    assert table.returncode == 0 and len(lines) == len(rows) + 1
    for line, row in zip(lines[1:], rows):
        assert TABLE_INSTANT.findall(line) == [v for v in row.values() if isinstance(v, str) and v.endswith("Z")]
        names = [str(row["satellite"]), row["name"]] + ([row["station"]] if "station" in row else [])
        assert re.match(r"\s*" + r"\s+".join(map(re.escape, names)) + " ", line), (line, row)
        assert re.search(last(row).rstrip() + "$", line), (line, row)


def omm_file(tmp_path, form, tle):
    """The element sets of a TLE file as OMM in CSV, XML or JSON (sgp4's
    export_omm: CCSDS keywords, CelesTrak's layout)."""
    lines = tle.read_text().splitlines()
    omms = [export_omm(sgp4_api.Satrec.twoline2rv(lines[i + 1], lines[i + 2]), lines[i])
            for i in range(0, len(lines), 3)]
    path = tmp_path / f"elements.{form}"
    if form == "csv":
        with open(path, "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=list(omms[0]))
            w.writeheader()
            w.writerows(omms)
    elif form == "json":
        path.write_text(json.dumps(omms, indent=1))
    else:
        meta = ("OBJECT_NAME", "OBJECT_ID", "CENTER_NAME", "REF_FRAME", "TIME_SYSTEM", "MEAN_ELEMENT_THEORY")
        mean = ("EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION", "RA_OF_ASC_NODE", "ARG_OF_PERICENTER",
                "MEAN_ANOMALY")
        tags = lambda o, keys: "".join(f"<{k}>{o[k]}</{k}>" for k in keys)  # noqa: E731
        segments = "".join(
            f"<omm id=\"CCSDS_OMM_VERS\" version=\"2.0\"><header><CREATION_DATE/></header><body><segment>"
            f"<metadata>{tags(o, meta)}</metadata><data>\n<meanElements>{tags(o, mean)}</meanElements>\n"
            f"<tleParameters>{tags(o, [k for k in o if k not in meta + mean])}</tleParameters>\n"
            f"</data></segment></body></omm>\n" for o in omms)
        path.write_text(f'<?xml version="1.0" encoding="UTF-8"?>\n<ndm xmlns:xsi="http://www.w3.org/2001/'
                        f'XMLSchema-instance">\n{segments}</ndm>\n')
    return path


@pytest.fixture(scope="module")
def tle_rows(tellurix):
    proc = tellurix("passes", DATA / "satellites.tle", *STATION_ARGS, *WINDOW, "--format", "json")
    assert proc.returncode == 0, proc.stderr
    return json.loads(proc.stdout)


@pytest.mark.parametrize("form", ["csv", "xml", "json"])
def test_omm_gives_the_rows_of_the_same_tles(tellurix, tle_rows, tmp_path, form):
    path = omm_file(tmp_path, form, DATA / "satellites.tle")
    proc = tellurix("passes", path, *STATION_ARGS, *WINDOW, "--format", "json")
    assert proc.returncode == 0 and proc.stderr == ""
    rows = json.loads(proc.stdout)
    # The same satellites, names, stations, flags and order.  The numbers:
    # the OMM's decimal elements become the same Satrec as the TLE's only to
    # the last bit or so (other formulas from text to radians), which moves
    # rises and sets by far less than the millisecond written and the
    # angles by far less than 1e-6 degree.  The culmination is the highest
    # point to within 1e-10 rad of elevation, where the elevation is flat,
    # so its instant, and the range and azimuth there, may move more: a few
    # mm of range in this catalogue's Molniya orbits (1 m allowed).
    tolerance = {"rise": 1, "set": 1, "culmination": 10, "rise_azimuth_deg": 2e-6, "set_azimuth_deg": 2e-6,
                 "max_elevation_deg": 2e-6, "culmination_azimuth_deg": 1e-4, "culmination_range_km": 1e-3}
    assert len(rows) == len(tle_rows) > 30
    for row, want in zip(rows, tle_rows):
        for key, within in tolerance.items():
            got, expected = (ns(row[key]) / 1e6, ns(want[key]) / 1e6) if key in ("rise", "set", "culmination") \
                else (row[key], want[key])
            assert abs(got - expected) <= within, (key, row, want)
            row[key] = want[key]
        assert row == want


# ---- Bad input --------------------------------------------------------------------

def tle_with(line, column, text):
    """An ISS line (1 or 2) with text written from column (1-based), its
    checksum made right again."""
    l = ISS[line][:column - 1] + text + ISS[line][column - 1 + len(text):]
    return with_checksum(l)


SKIPPED = [  # (elements with the ISS's first, expected message, its line)
    ("wrong checksum", tle_text([ISS, ("BAD", ISS[1][:68] + "2", ISS[2])]),
     "line 1 fails its checksum: its columns 1-68 give 1, column 69 says 2", 5),
    ("line too long", tle_text([ISS, ("BAD", ISS[1], ISS[2][:68] + " 2")]), "line 2 has 70 columns, not 69", 6),
    ("line too short", tle_text([ISS, ("BAD", ISS[1][:60], ISS[2])]), "line 1 has 60 columns, not 69", 5),
    ("field", tle_text([ISS, ("BAD", ISS[1], tle_with(2, 53, "15.5x103472"))]),
     "line 2: the mean motion (columns 53-63) '15.5x103472' does not parse", 6),
    ("epoch", tle_text([ISS, ("BAD", tle_with(1, 19, "19343,69339541"), ISS[2])]),
     "line 1: the epoch day (columns 21-32) '343,69339541' does not parse", 5),
    ("other satellite", tle_text([ISS, ("BAD", ISS[1], with_checksum("2 25545" + ISS[2][7:]))]),
     "line 2 is of satellite 25545, line 1 of 25544", 6),
    ("no line 2", tle_text([ISS]) + "BAD\n" + ISS[1] + "\n", "line 1 without a line 2 after it", 5),
    ("sgp4 error", tle_text([ISS, ("BAD", ISS[1], tle_with(2, 27, "9999999"))]),
     "BAD (25544): SGP4 cannot initialise these elements: error 4, semilatus rectum is less than zero", 5),
    ("omm field", '[{"OBJECT_NAME": "ISS (ZARYA)", "NORAD_CAT_ID": 25544, "EPOCH": "2019-12-09T16:38:29.363424", '
     '"MEAN_MOTION": 15.50103472, "ECCENTRICITY": 0.0007417, "INCLINATION": 51.6439, "RA_OF_ASC_NODE": 211.2001, '
     '"ARG_OF_PERICENTER": 17.6667, "MEAN_ANOMALY": 85.6398, "BSTAR": 3.8792e-05, "MEAN_MOTION_DOT": 1.764e-05, '
     '"MEAN_MOTION_DDOT": 0},\n {"OBJECT_NAME": "BAD", "NORAD_CAT_ID": 1}]',
     "BAD (1): no EPOCH, MEAN_MOTION, ECCENTRICITY, INCLINATION, RA_OF_ASC_NODE, ARG_OF_PERICENTER, "
     "MEAN_ANOMALY, BSTAR, MEAN_MOTION_DOT, MEAN_MOTION_DDOT", 2),
]
ISS_WINDOW = ["--station", "Darmstadt=49.8713,8.6227,144", "--start", "2019-12-10", "--days", "1"]


@pytest.mark.parametrize("elements, message, line", [c[1:] for c in SKIPPED], ids=[c[0] for c in SKIPPED])
def test_a_bad_element_set_is_reported_and_skipped(tellurix, tmp_path, elements, message, line):
    path = tmp_path / "elements.txt"
    path.write_text(elements)
    proc = tellurix("passes", path, *ISS_WINDOW, "--format", "csv")
    assert proc.returncode == 1
    assert proc.stderr == f"{path}:{line}: {message}\n"
    # The ISS's passes are still there.
    rows = parse(proc.stdout, "csv")
    assert len(rows) >= 3 and {r["name"] for r in rows} == {"ISS (ZARYA)"}


SUN_TABLE = "is outside the Sun's table, which covers 1900-01-01 to 2050-12-31 (UTC), made from JPL's DE421"
@pytest.mark.parametrize("args", [["eclipses", "--start", "2019-12-10"], ["passes", *ISS_WINDOW, "--visible"]],
                         ids=["eclipses", "visible"])
def test_the_other_searches_skip_bad_element_sets_as_passes_does(tellurix, tmp_path, args):
    path = tmp_path / "elements.txt"
    path.write_text(SKIPPED[0][1])
    proc = tellurix(args[0], path, *args[1:], "--format", "json")
    assert proc.returncode == 1 and proc.stderr == f"{path}:{SKIPPED[0][3]}: {SKIPPED[0][2]}\n"
    rows = json.loads(proc.stdout)
    assert len(rows) >= 1 and {r["name"] for r in rows} == {"ISS (ZARYA)"}


BAD_ARGUMENTS = [  # (the command and its arguments after the elements, expected message on standard error)
    (["passes", "--station", "X=north,8"],
     "tellurix passes: error: argument --station: 'X=north,8': latitude 'north' is not a number (see tellurix "
     "passes --help)"),
    (["passes", "--station", "X=90.5,8"],
     "tellurix passes: error: argument --station: 'X=90.5,8': latitude 90.5 is outside -90 to 90 degrees (see "
     "tellurix passes --help)"),
    (["passes", "--stations", "STATIONS"], "tellurix passes: error: STATIONS:3: longitude '' is not a number"),
    (["passes", "--station", "X=50,8", "--frobnicate"],
     "tellurix: error: unrecognized arguments: --frobnicate (see tellurix --help)"),
    (["passes", "--station", "X=50,8", "--start", "2019-12-11", "--stop", "2019-12-10T23:59"],
     "tellurix passes: error: --start 2019-12-11 is after --stop 2019-12-10T23:59"),
    (["passes", "--station", "X=50,8", "--start", "2019-02-29"],
     "tellurix passes: error: --start 2019-02-29: no such date or time of day"),
    (["passes", "--station", "X=50,8", "--start", "2262-06-01T12:00Z"],
     "tellurix passes: error: passes: start lies on 2262-6-1, beyond the years 1678 to 2261 that datetime64[ns] "
     "results can hold"),
    # The Sun's table bounds the eclipses and the visible passes: the
    # library's message, on one line.
    (["eclipses", "--start", "1899-12-31T23:00Z"],
     f"tellurix eclipses: error: eclipses: start (1899-12-31T23:00:00 UTC) {SUN_TABLE}"),
    (["passes", "--station", "X=50,8", "--visible", "--start", "2050-12-31", "--days", "2"],
     f"tellurix passes: error: visible_passes: stop (2051-01-02T00:00:00 UTC) {SUN_TABLE}"),
    (["passes", "--station", "X=50,8", "--lit", "any"],
     "tellurix passes: error: --lit is an option of --visible passes: add --visible"),
    (["passes", "--station", "X=50,8", "--max-sun-elevation", "-12"],
     "tellurix passes: error: --max-sun-elevation is an option of --visible passes: add --visible"),
    (["passes", "--station", "X=50,8", "--visible", "--lit", "half"],
     "tellurix passes: error: argument --lit: invalid choice: 'half' (choose from 'centre', 'any', 'full') (see "
     "tellurix passes --help)"),
    (["eclipses", "--atmosphere", "-1"],
     "tellurix eclipses: error: argument --atmosphere: '-1' is not a height of 0 km or more (see tellurix eclipses "
     "--help)"),
]


@pytest.mark.parametrize("args, message", BAD_ARGUMENTS, ids=[
    "station", "latitude", "station file", "option", "start after stop", "no such date", "beyond 2261",
    "eclipses before the Sun's table", "visible after the Sun's table", "lit without visible",
    "sun elevation without visible", "lit", "atmosphere"])
def test_bad_arguments_stop_with_one_line_and_status_2(tellurix, tmp_path, args, message):
    elements = tmp_path / "iss.tle"
    elements.write_text(tle_text([ISS]))
    stations = tmp_path / "stations.csv"
    stations.write_text("name,lat,lon,height_m\nDarmstadt,49.8713,8.6227,144\nNowhere,10,\n")
    args = [str(stations) if a == "STATIONS" else a for a in args]
    message = message.replace("STATIONS", str(stations))
    proc = tellurix(args[0], elements, *args[1:])
    assert (proc.returncode, proc.stdout, proc.stderr) == (2, "", message + "\n")


# ---- On a terminal: progress, and Ctrl-C ----------------------------------------------

TWO_STATIONS = ["--station", "Darmstadt=49.8713,8.6227,144", "--station", "Equator=0,30"]


@pytest.mark.parametrize("args, fewest", [
    (["passes", *TWO_STATIONS], 500),
    (["eclipses"], 1000),
    # The standard magnitude goes to visible_passes one value per satellite
    # of each chunk.
    (["passes", *TWO_STATIONS, "--visible", "--std-magnitude", "-1.5", "--days", "3"], 500),
], ids=["passes", "eclipses", "visible"])
def test_rows_in_chunks_on_a_terminal_are_one_calls(tellurix, tmp_path, args, fewest):
    # On a terminal the search goes in chunks of satellites (for its
    # progress bar), their rows merged again: the same rows, in the same
    # order, as one call over the catalogue gives without a terminal.
    path = tmp_path / "catalogue.tle"
    path.write_text(catalogue(100))
    args = [args[0], path, *args[1:], "--start", "2019-12-10", "--format", "csv"]
    alone = tellurix(*args)
    assert alone.returncode == 0 and alone.stdout.count("\n") > fewest
    status, out, _ = on_terminal(tellurix, *args)
    assert status == 0 and out == alone.stdout


def test_ctrl_c_stops_a_long_search_with_status_130(tellurix, tmp_path):
    # 2,000 satellites for 100 days: a minute or more of search.  Once its
    # progress bar shows, SIGINT ends it within communicate's timeout, with
    # no rows, no traceback, and the bar's line cleared.
    path = tmp_path / "catalogue.tle"
    path.write_text(catalogue(2000))
    status, out, terminal = on_terminal(tellurix, "passes", path, "--station", "Equator=0,30", "--start",
                                        "2019-12-10", "--days", "100", interrupt=True)
    assert status == 130 and out == ""
    assert terminal.endswith("\r\x1b[Ktellurix: interrupted\r\n") and "Traceback" not in terminal


# ---- The documentation ---------------------------------------------------------------

def console_examples():
    """The commands of docs/command-line.md's ```console blocks, each with
    the output shown under it."""
    text = (ROOT / "docs" / "command-line.md").read_text()
    for block in re.findall(r"^```console\n(.*?)^```", text, flags=re.S | re.M):
        for example in re.split(r"^(?=\$ )", block, flags=re.M):
            if example:
                command, _, output = example.partition("\n")
                yield pytest.param(command[2:], output, id=command[2:60])


@pytest.mark.parametrize("line, shown", list(console_examples()))
def test_the_docs_show_what_the_command_prints(tellurix, line, shown):
    # Standard error first: the messages come as the elements are read,
    # before any row.  The page shows the output of this tree's build to
    # the last digit, culminations included, which the search finds to
    # within 1e-10 rad of the highest elevation: a change to the search may
    # move their last digits, and the page's blocks are then to be written
    # again from the command's output (COLUMNS=80).
    args = shlex.split(line)
    assert args[0] == "tellurix"
    proc = tellurix(*args[1:])
    assert proc.stderr + proc.stdout == shown


def test_readmes_main_command_runs(tellurix):
    # The command a new user runs first (README.md, after `pip install . &&`).
    text = (ROOT / "README.md").read_text()
    (line,) = [l.strip() for l in text.splitlines() if l.strip().startswith("pip install . && tellurix ")]
    args = line.removeprefix("pip install . && tellurix ").split()
    res = tellurix(*args)
    assert res.returncode == 0, res.stderr
    rows = res.stdout.splitlines()
    assert rows[0].split()[:3] == ["satellite", "name", "station"] and len(rows) > 10
