"""The time window of a search: --start, and --stop or --days, as
numpy.datetime64 instants (UTC, microseconds), which tellurix_np takes as
they are and checks against the years it can hold."""
import re
import time

from ._command import UsageError

# ISO 8601 as people write it: a date, then optionally a time (T or a space
# between them, seconds and their fraction optional), then Z or an offset.
INSTANT = re.compile(
    r"(\d{4})-(\d{2})-(\d{2})"
    r"(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?)?"
    r"\s*(Z|[+-]\d{2}:?\d{2})?", re.IGNORECASE)
ISO_FORM = "YYYY-MM-DD[Thh:mm[:ss[.fff]]][Z]"


def parse_instant(text, option):
    """The instant of an ISO 8601 text or 'now', as datetime64[us] UTC (a
    fraction beyond the microsecond is cut off)."""
    import numpy as np

    if text.strip().lower() == "now":
        return np.datetime64(time.time_ns() // 1000, "us")
    m = INSTANT.fullmatch(text.strip())
    if m is None:
        raise UsageError(f"{option} {text}: not an instant of the form {ISO_FORM}, nor now")
    year, month, day, hour, minute, second, fraction, zone = m.groups()
    if second == "60":
        raise UsageError(f"{option} {text}: a leap second cannot start or end a search; take 23:59:59.999 "
                         "or the next day's 00:00")
    try:
        t = np.datetime64(f"{year}-{month}-{day}T{hour or '00'}:{minute or '00'}:{second or '00'}", "us")
    except ValueError:
        raise UsageError(f"{option} {text}: no such date or time of day") from None
    if fraction:
        t += np.timedelta64(int(fraction[:6].ljust(6, "0")), "us")
    if zone and zone.upper() != "Z":
        sign = -1 if zone[0] == "-" else 1
        hours, minutes = int(zone[1:3]), int(zone[-2:])
        if hours > 23 or minutes > 59:
            raise UsageError(f"{option} {text}: no such offset from UTC")
        t -= sign * np.timedelta64(hours * 60 + minutes, "m")
    return t


def window(args):
    """(start, stop) of the command's arguments: --stop, or --days after
    --start (one day if neither is given)."""
    import numpy as np

    start = parse_instant(args.start, "--start")
    if args.stop is not None:
        stop = parse_instant(args.stop, "--stop")
        if stop < start:
            raise UsageError(f"--start {args.start} is after --stop {args.stop}")
    else:
        stop = start + np.timedelta64(round((1.0 if args.days is None else args.days) * 86400e6), "us")
    return start, stop
