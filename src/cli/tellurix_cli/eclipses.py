"""tellurix eclipses: every passage of each satellite through the Earth's
shadow, as tellurix_np.eclipses finds it, one row per passage."""
import argparse
import math
import sys

from . import elements, output
from ._command import OK, SKIPPED, Formatter, UsageError
from .output import Column
from .passes import identities
from .search import search
from .window import window

COLUMNS = (
    Column("satellite", "satellite", "int"),
    Column("name", "name", "text"),
    Column("penumbra_start", "penumbra start", "time"),
    Column("umbra_start", "umbra start", "time"),
    Column("umbra_end", "umbra end", "time"),
    Column("penumbra_end", "penumbra end", "time"),
    Column("umbra_duration_s", "umbra s", "s"),
    Column("min_illumination", "min illum", "num", table_decimals=3),
    Column("starts_before", "", "flag"),
    Column("ends_after", "", "flag"),
    Column("interrupted", "", "flag"),
)
LIBRARY = {key: key for key in ("penumbra_start", "umbra_start", "umbra_end", "penumbra_end", "min_illumination",
                                "starts_before", "ends_after", "interrupted")}

DESCRIPTION = """\
Every passage of each satellite through the Earth's shadow between --start
and --stop, found by tellurix_np.eclipses from the element sets propagated
by the sgp4 package (SGP4/SDP4, TEME): the intervals in which the satellite
does not see the whole of the Sun's disc past the Earth (WGS 84, grown by
--atmosphere).  One row per passage, sorted by penumbra_start, then
satellite.

columns (CSV header and JSON keys):
  satellite, name         catalogue number and name ("" where the elements
                          have none)
  penumbra_start, umbra_start, umbra_end, penumbra_end
                          ISO 8601 UTC, rounded to the millisecond; the
                          umbra's empty (null in JSON) where the passage
                          stays in the penumbra
  umbra_duration_s        umbra_end - umbra_start, seconds
  min_illumination        the part of the Sun's disc seen at the deepest
                          point of the passage: 0 in the umbra
  starts_before           in the shadow at --start already (then the
                          penumbra starts at --start)
  ends_after              still in it at --stop (then it ends at --stop)
  interrupted             the passage meets an instant where SGP4 fails (a
                          decaying orbit): its times may be less exact
The table shows the same columns, with fewer decimals and the flags that
are set named in one last column."""

EPILOG = """\
The Sun's table of tellurix_np reaches from 1900 to 2050: a window beyond it
is refused.

exit status: 0 every element set read and searched; 1 some were skipped
(each one reported on standard error as FILE:LINE: what is wrong, the others
searched); 2 bad arguments (nothing computed); 130 interrupted.

example (a day of the Molniya orbits' eclipses, as a table):
  tellurix eclipses examples/data/satellites.tle --satellite "MOLNIYA*" \\
      --start 2006-06-26 --days 1"""


def height(text):
    """--atmosphere: km, finite and not negative."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of km") from None
    if not (math.isfinite(value) and value >= 0.0):
        raise argparse.ArgumentTypeError(f"{text!r} is not a height of 0 km or more")
    return value


# Written out: argparse wraps a long usage line differently from one Python
# release to the next.
USAGE = """%(prog)s [-h] [--satellite ID_OR_NAME] [--atmosphere KM]
                         [--start ISO|now] [--stop ISO | --days D]
                         [--format {table,csv,json}] [--output FILE]
                         ELEMENTS [ELEMENTS ...]"""


def add_parser(commands, shared):
    shadow = argparse.ArgumentParser(add_help=False)
    shadow.add_argument("--atmosphere", type=height, default=0.0, metavar="KM",
                        help="a height added to the Earth's radii, for an atmosphere that blocks the Sun up to it, "
                             "km (default 0)")
    return commands.add_parser(
        "eclipses", parents=[shared["elements"], shadow, shared["window"], shared["output"]],
        formatter_class=Formatter, help="the passages of satellites through the Earth's shadow",
        description=DESCRIPTION, epilog=EPILOG, usage=USAGE)


def run(args):
    start, stop = window(args)
    satellites, problems = elements.catalogue(args)
    import tellurix_np as tn

    def call(propagate, chunk):
        return tn.eclipses(propagate, start, stop, atmosphere=args.atmosphere)

    with output.opened(args.output) as out:
        try:
            rows = search(call, [s.satrec for s in satellites], ("penumbra_start", "satellite"), sys.stderr)
        except ValueError as e:  # the window, as the library refuses it
            raise UsageError(str(e)) from None
        values = {key: rows[name] for key, name in LIBRARY.items()}
        values.update(identities(rows, satellites))
        values["umbra_duration_s"] = rows["umbra_end"] - rows["umbra_start"]
        output.write(out, args.format, COLUMNS, values)
    return SKIPPED if problems.count else OK
