"""tellurix passes: every pass of each satellite over each station, as
tellurix_np.passes finds it, one row per pass; with --visible, the parts of
them that a person at the station can see, as tellurix_np.visible_passes
finds them."""
import argparse
import math
import sys

from . import elements, output
from ._command import OK, SKIPPED, Formatter, UsageError
from .output import Column
from .search import search
from .stations import FORM, station_argument, stations_of
from .window import window

# The output's columns; of those from the library, its column of the same
# row (in radians where the output is in degrees).
COLUMNS = (
    Column("satellite", "satellite", "int"),
    Column("name", "name", "text"),
    Column("station", "station", "text"),
    Column("rise", "rise", "time"),
    Column("rise_azimuth_deg", "az", "deg"),
    Column("culmination", "culmination", "time"),
    Column("culmination_azimuth_deg", "az", "deg"),
    Column("max_elevation_deg", "max el", "deg"),
    Column("culmination_range_km", "range km", "km"),
    Column("set", "set", "time"),
    Column("set_azimuth_deg", "az", "deg"),
    Column("starts_before", "", "flag"),
    Column("ends_after", "", "flag"),
    Column("interrupted", "", "flag"),
)
LIBRARY = {"rise": "rise", "rise_azimuth_deg": "rise_azimuth", "culmination": "culmination",
           "culmination_azimuth_deg": "culmination_azimuth", "max_elevation_deg": "max_elevation",
           "culmination_range_km": "culmination_range", "set": "set", "set_azimuth_deg": "set_azimuth",
           "starts_before": "starts_before", "ends_after": "ends_after", "interrupted": "interrupted"}

# With --visible: the columns of tellurix_np.visible_passes, the magnitude
# only with --std-magnitude (without it the library's is NaN throughout).
VISIBLE_COLUMNS = (
    Column("satellite", "satellite", "int"),
    Column("name", "name", "text"),
    Column("station", "station", "text"),
    Column("start", "start", "time"),
    Column("start_azimuth_deg", "az", "deg"),
    Column("start_elevation_deg", "el", "deg"),
    Column("culmination", "culmination", "time"),
    Column("culmination_azimuth_deg", "az", "deg"),
    Column("culmination_elevation_deg", "el", "deg"),
    Column("culmination_range_km", "range km", "km"),
    Column("end", "end", "time"),
    Column("end_azimuth_deg", "az", "deg"),
    Column("end_elevation_deg", "el", "deg"),
    Column("phase_angle_deg", "phase", "deg"),
    Column("magnitude", "mag", "num"),
    Column("start_reason", "start reason", "text"),
    Column("end_reason", "end reason", "text"),
)
VISIBLE_LIBRARY = {key: key.removesuffix("_deg").removesuffix("_km") for key in
                   ("start", "start_azimuth_deg", "start_elevation_deg", "culmination", "culmination_azimuth_deg",
                    "culmination_elevation_deg", "culmination_range_km", "end", "end_azimuth_deg",
                    "end_elevation_deg", "phase_angle_deg", "magnitude")}
# The reasons, as words: why a visible interval starts, and why it ends.
# REASON_RISE_OR_SET is the mask crossed: a rise at the start, a set at
# the end.
START_REASONS = {"REASON_RISE_OR_SET": "rise", "REASON_SHADOW": "shadow", "REASON_TWILIGHT": "twilight",
                 "REASON_WINDOW_EDGE": "window edge", "REASON_PROPAGATION_ERROR": "propagation error"}
END_REASONS = dict(START_REASONS, REASON_RISE_OR_SET="set")
LIT = ("centre", "any", "full")

DESCRIPTION = """\
Every pass of each satellite over each station between --start and --stop:
the intervals in which the satellite is at or above --min-elevation
(geometric: no refraction), found by tellurix_np.passes from the element
sets propagated by the sgp4 package (SGP4/SDP4, TEME).  One row per pass,
sorted by rise, then satellite, then station.

columns (CSV header and JSON keys):
  satellite, name         catalogue number and name ("" where the elements
                          have none)
  station                 the station's name
  rise, culmination, set  ISO 8601 UTC, rounded to the millisecond
  rise_azimuth_deg, culmination_azimuth_deg, set_azimuth_deg
                          from north through east, degrees
  max_elevation_deg       the highest elevation of the pass, degrees
  culmination_range_km    the distance there, km
  starts_before           up at --start already (then the rise is --start)
  ends_after              still up at --stop (then the set is --stop)
  interrupted             the pass meets an instant where SGP4 fails (a
                          decaying orbit): its times may be less exact
The table shows the same columns, with fewer decimals and the flags that
are set named in one last column.

With --visible, the rows are the parts of the passes that a person at the
station can see, found by tellurix_np.visible_passes: the satellite lit
(--lit) and the Sun at or below --max-sun-elevation there.  A pass that
enters the shadow and leaves it gives two rows.  Sorted by start, then
satellite, then station; columns:
  satellite, name, station
                          as above
  start, culmination, end
                          the visible interval's ends and its highest
                          point, ISO 8601 UTC
  start_azimuth_deg, start_elevation_deg, culmination_azimuth_deg,
  culmination_elevation_deg, end_azimuth_deg, end_elevation_deg
                          degrees
  culmination_range_km    the distance at the culmination, km
  phase_angle_deg         the angle Sun - satellite - station there
  magnitude               with --std-magnitude: the magnitude there
  start_reason            rise, shadow (leaves it), twilight (the sky
                          gets dark), window edge (--start) or
                          propagation error
  end_reason              set, shadow (enters it), twilight (the sky gets
                          light), window edge (--stop) or propagation
                          error"""
EPILOG = """\
Stations are geodetic on WGS 84.  A station file has one station per line,
name,lat,lon[,height_m] (a header line and # comments allowed).

exit status: 0 every element set read and searched; 1 some were skipped
(each one reported on standard error as FILE:LINE: what is wrong, the others
searched); 2 bad arguments (nothing computed); 130 interrupted.

examples (a day of passes above 10 degrees over Darmstadt, as a table; the
parts of them that can be seen there with the Sun 12 degrees below the
horizon, as CSV):
  tellurix passes examples/data/satellites.tle --station Darmstadt=49.8713,8.6227,144 \\
      --start 2006-06-26 --days 1 --min-elevation 10
  tellurix passes examples/data/satellites.tle --station Darmstadt=49.8713,8.6227,144 \\
      --start 2006-06-26 --days 1 --min-elevation 10 \\
      --visible --max-sun-elevation -12 --format csv"""


def elevation(text):
    """--min-elevation: degrees, -90 to 90."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of degrees") from None
    if not -90.0 <= value <= 90.0:
        raise argparse.ArgumentTypeError(f"{text!r} is outside -90 to 90 degrees")
    return value


# Written out: argparse wraps a long usage line differently from one Python
# release to the next.
USAGE = """%(prog)s [-h] [--satellite ID_OR_NAME]
                       [--station NAME=LAT,LON[,HEIGHT_M]]
                       [--stations FILE.csv] [--min-elevation DEG] [--visible]
                       [--max-sun-elevation DEG] [--lit {centre,any,full}]
                       [--std-magnitude MAG] [--start ISO|now]
                       [--stop ISO | --days D] [--format {table,csv,json}]
                       [--output FILE]
                       ELEMENTS [ELEMENTS ...]"""


def add_parser(commands, shared):
    where = argparse.ArgumentParser(add_help=False)
    where.add_argument("--station", type=station_argument, action="append", metavar=FORM,
                       help="a station: geodetic latitude and longitude (degrees, north and east positive), "
                            "height above the ellipsoid (metres, default 0); repeat for more")
    where.add_argument("--stations", action="append", metavar="FILE.csv", help="the stations of a CSV file")
    where.add_argument("--min-elevation", type=elevation, default=0.0, metavar="DEG",
                       help="the mask: elevation above the horizon, degrees (default 0)")
    visible = argparse.ArgumentParser(add_help=False)
    visible.add_argument("--visible", action="store_true",
                         help="only what a person at the station can see: the satellite lit, the sky dark")
    # Their defaults are None, so that one given without --visible is told.
    visible.add_argument("--max-sun-elevation", type=elevation, metavar="DEG",
                         help="with --visible: the highest elevation of the Sun at which the sky counts as dark, "
                              "degrees (default -6, civil twilight's end)")
    visible.add_argument("--lit", choices=LIT,
                         help="with --visible: lit means the Sun's centre (the default), any part of its disc, or "
                              "all of it above the Earth's limb as seen from the satellite")
    visible.add_argument("--std-magnitude", type=magnitude, metavar="MAG",
                         help="with --visible: the standard magnitude of every satellite (at 1,000 km and a "
                              "phase angle of 90 degrees), which adds the column magnitude")
    return commands.add_parser(
        "passes", parents=[shared["elements"], where, visible, shared["window"], shared["output"]],
        formatter_class=Formatter, help="the passes of satellites over ground stations, or the visible ones",
        description=DESCRIPTION, epilog=EPILOG, usage=USAGE)


def magnitude(text):
    """--std-magnitude: a finite number."""
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"{text!r} is not a magnitude")
    return value


def run(args):
    if not args.visible:
        for option in ("max_sun_elevation", "lit", "std_magnitude"):
            if getattr(args, option) is not None:
                raise UsageError(f"--{option.replace('_', '-')} is an option of --visible passes: add --visible")
    stations = stations_of(args)
    start, stop = window(args)
    satellites, problems = elements.catalogue(args)
    import numpy as np

    import tellurix_np as tn

    lat = np.radians([s.lat for s in stations])
    lon = np.radians([s.lon for s in stations])
    height = np.array([s.height for s in stations]) / 1000.0
    mask = math.radians(args.min_elevation)

    if args.visible:
        sun = math.radians(-6.0 if args.max_sun_elevation is None else args.max_sun_elevation)
        lit = args.lit or "centre"

        def call(propagate, chunk):
            std = None if args.std_magnitude is None else np.full(chunk.stop - chunk.start, args.std_magnitude)
            return tn.visible_passes(propagate, lat, lon, height, start, stop, min_elevation=mask,
                                     max_sun_elevation=sun, lit=lit, std_magnitude=std)

        order, library = ("start", "satellite", "station"), VISIBLE_LIBRARY
        columns = [c for c in VISIBLE_COLUMNS if c.key != "magnitude" or args.std_magnitude is not None]
    else:
        def call(propagate, chunk):
            return tn.passes(propagate, lat, lon, height, start, stop, min_elevation=mask)

        order, library, columns = ("rise", "satellite", "station"), LIBRARY, COLUMNS

    with output.opened(args.output) as out:
        try:
            rows = search(call, [s.satrec for s in satellites], order, sys.stderr)
        except ValueError as e:  # the window, as the library refuses it
            raise UsageError(str(e)) from None
        values = {key: rows[name] for key, name in library.items()}
        values.update(identities(rows, satellites, stations))
        if args.visible:
            for key, words in (("start_reason", START_REASONS), ("end_reason", END_REASONS)):
                word = {getattr(tn, reason): text for reason, text in words.items()}
                values[key] = [word[r] for r in rows[key].tolist()]
        output.write(out, args.format, columns, values)
    return SKIPPED if problems.count else OK


def identities(rows, satellites, stations=None):
    """The catalogue numbers and names of the rows' satellites, and their
    stations' names."""
    import numpy as np

    index = rows["satellite"].tolist()
    values = {"satellite": np.array([satellites[i].number for i in index], dtype=np.int64),
              "name": [satellites[i].name for i in index]}
    if stations is not None:
        values["station"] = [stations[k].name for k in rows["station"].tolist()]
    return values
