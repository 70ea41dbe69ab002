"""The command line: its parser, the options that several commands share,
and how a run ends (its exit status and messages).

Each command is a module with add_parser(commands, shared) and
run(args, out) -> exit status; the options shared between commands are
built once here (elements, the time window, the output), so that a new
command over the same catalogue takes them as they are.  NumPy,
tellurix_np and sgp4 are imported by the commands when they run, so that
--help answers without loading them.
"""
import argparse
import sys
import textwrap

PROG = "tellurix"

# Exit statuses.
OK = 0
SKIPPED = 1       # ran, but some input was skipped (each reported on stderr)
USAGE = 2         # bad arguments: nothing computed
INTERRUPTED = 130  # Ctrl-C (128 + SIGINT, as a shell reports it)


class UsageError(Exception):
    """Bad input found after parsing (a station file, an instant, a
    window): one line on standard error, exit status 2."""


class Parser(argparse.ArgumentParser):
    """argparse, its errors on one line: what is wrong, and where to look."""

    def error(self, message):
        self.exit(USAGE, f"{self.prog}: error: {message} (see {self.prog} --help)\n")


class Formatter(argparse.RawDescriptionHelpFormatter):
    """Descriptions and epilogs as written (their examples keep their lines),
    option help wrapped."""

    def __init__(self, prog):
        super().__init__(prog, max_help_position=32)

    def _split_lines(self, text, width):
        # Not at hyphens: dates and option names stay whole.
        return textwrap.wrap(" ".join(text.split()), width, break_on_hyphens=False)


def shared_options():
    """Parent parsers of the options that commands share, by name."""
    elements = argparse.ArgumentParser(add_help=False)
    elements.add_argument(
        "elements", nargs="+", metavar="ELEMENTS",
        help="element-set files: TLEs (two lines per satellite, or three with its name), or CCSDS OMM in CSV, "
             "XML or JSON; - reads standard input")
    elements.add_argument(
        "--satellite", action="append", metavar="ID_OR_NAME",
        help="only this satellite: a catalogue number, or a name (case ignored, * and ? as wildcards); "
             "repeat for more")

    window = argparse.ArgumentParser(add_help=False)
    window.add_argument(
        "--start", default="now", metavar="ISO|now",
        help="start of the search, UTC: YYYY-MM-DD[Thh:mm[:ss[.fff]]][Z], or now (the default)")
    end = window.add_mutually_exclusive_group()
    end.add_argument("--stop", metavar="ISO", help="end of the search, UTC")
    end.add_argument("--days", type=days, metavar="D", help="or its length in days (default 1)")

    output = argparse.ArgumentParser(add_help=False)
    output.add_argument(
        "--format", choices=("table", "csv", "json"), default="table",
        help="table: aligned columns for a person (the default); csv: a header line, then one line per row; "
             "json: a list of objects, one per row")
    output.add_argument("--output", metavar="FILE", help="write the rows to FILE instead of standard output")
    return {"elements": elements, "window": window, "output": output}


def days(text):
    """--days: a finite number of days, 0 to a million (the search itself
    reaches 2261 at most)."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of days") from None
    if not 0 <= value <= 1e6:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of days from 0 to 1e6")
    return value


def build_parser():
    from . import eclipses, info, passes

    parser = Parser(
        prog=PROG, formatter_class=Formatter,
        description="Satellite passes over ground stations, the visible ones among them, and the\n"
                    "satellites' eclipses, computed by tellurix_np.passes, visible_passes and\n"
                    "eclipses from element sets (TLE or OMM) propagated by the sgp4 package.",
        epilog="examples:\n"
               "  tellurix passes examples/data/satellites.tle --station Darmstadt=49.8713,8.6227,144 \\\n"
               "      --start 2006-06-26 --days 1 --min-elevation 10\n"
               "  tellurix passes examples/data/satellites.tle --station Darmstadt=49.8713,8.6227,144 \\\n"
               "      --start 2006-06-26 --days 1 --visible\n"
               "  tellurix eclipses examples/data/satellites.tle --start 2006-06-26 --days 1\n"
               "  tellurix info\n\n"
               "tellurix COMMAND --help says more about each command.")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)
    shared = shared_options()
    for module in (passes, eclipses, info):
        module.add_parser(commands, shared).set_defaults(run=module.run)
    return parser


def main(argv=None):
    """The tellurix command; returns its exit status."""
    try:
        args = build_parser().parse_args(argv)
        return args.run(args)
    except UsageError as e:
        sys.stderr.write(f"{PROG} {args.command}: error: {e}\n")
        return USAGE
    except KeyboardInterrupt:
        sys.stderr.write(f"{PROG}: interrupted\n")
        return INTERRUPTED
    except BrokenPipeError:
        # The reader of standard output went away (`| head`): nothing more to
        # say, and nothing for the interpreter to flush at exit either.
        import os

        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return SKIPPED
