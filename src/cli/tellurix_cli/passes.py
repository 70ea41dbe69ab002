"""tellurix passes: every pass of each satellite over each station, as
tellurix_np.passes finds it, one row per pass."""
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
are set named in one last column."""

EPILOG = """\
Stations are geodetic on WGS 84.  A station file has one station per line,
name,lat,lon[,height_m] (a header line and # comments allowed).

exit status: 0 every element set read and searched; 1 some were skipped
(each one reported on standard error as FILE:LINE: what is wrong, the others
searched); 2 bad arguments (nothing computed); 130 interrupted.

example (a day of passes above 10 degrees over Darmstadt, as a table):
  tellurix passes examples/data/satellites.tle --station Darmstadt=49.8713,8.6227,144 \\
      --start 2006-06-26 --days 1 --min-elevation 10"""


def elevation(text):
    """--min-elevation: degrees, -90 to 90."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of degrees") from None
    if not -90.0 <= value <= 90.0:
        raise argparse.ArgumentTypeError(f"{text!r} is outside -90 to 90 degrees")
    return value


def add_parser(commands, shared):
    where = argparse.ArgumentParser(add_help=False)
    where.add_argument("--station", type=station_argument, action="append", metavar=FORM,
                       help="a station: geodetic latitude and longitude (degrees, north and east positive), "
                            "height above the ellipsoid (metres, default 0); repeat for more")
    where.add_argument("--stations", action="append", metavar="FILE.csv", help="the stations of a CSV file")
    where.add_argument("--min-elevation", type=elevation, default=0.0, metavar="DEG",
                       help="the mask: elevation above the horizon, degrees (default 0)")
    return commands.add_parser(
        "passes", parents=[shared["elements"], where, shared["window"], shared["output"]], formatter_class=Formatter,
        help="the passes of satellites over ground stations", description=DESCRIPTION, epilog=EPILOG)


def run(args):
    stations = stations_of(args)
    start, stop = window(args)
    satellites, problems = elements.catalogue(args)
    import numpy as np

    import tellurix_np as tn

    lat = np.radians([s.lat for s in stations])
    lon = np.radians([s.lon for s in stations])
    height = np.array([s.height for s in stations]) / 1000.0
    mask = math.radians(args.min_elevation)

    def call(propagate, chunk):
        return tn.passes(propagate, lat, lon, height, start, stop, min_elevation=mask)

    with output.opened(args.output) as out:
        try:
            rows = search(call, [s.satrec for s in satellites], ("rise", "satellite", "station"), sys.stderr)
        except ValueError as e:  # the window, as the library refuses it
            raise UsageError(str(e)) from None
        values = {key: rows[name] for key, name in LIBRARY.items()}
        values.update(identities(rows, satellites, stations))
        output.write(out, args.format, COLUMNS, values)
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
