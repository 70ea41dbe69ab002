"""Rows as text: an aligned table for a person, CSV with a header line, or
JSON (a list of objects, one per row).  Only units and text are made here:
instants as ISO 8601 UTC with Z, rounded to the millisecond; angles in
degrees; lengths in km and other numbers as the library gives them;
durations in seconds.  A value the library leaves out (NaT, NaN) is an
empty cell in the table and in CSV, and null in JSON.
"""
import contextlib
import csv
import json
import sys
from dataclasses import dataclass

from ._command import UsageError

# Decimals of degrees, km and plain numbers: in CSV and JSON 6 (1e-6 degree
# is 2e-8 rad, the size of the differences of the Earth's rotation angle
# that the library's docstring states; 1e-6 km is a millimetre), in the
# table fewer (a column's table_decimals).  Durations in seconds: 3 in CSV
# and JSON, the millisecond of the instants.
DECIMALS = {"csv": 6, "json": 6}
SECOND_DECIMALS = 3


@dataclass(frozen=True)
class Column:
    key: str  # CSV header, JSON key
    heading: str  # the table's heading ("" for a flag: the flags share one column)
    kind: str  # int, text, time (datetime64), deg (radians given), km, num (as given), s (timedelta64), flag (bool)
    table_decimals: int = 1  # of deg, km, num and s in the table


def iso_ms(times):
    """datetime64 instants as ISO 8601 UTC text, rounded to the millisecond
    (halves up); None for NaT."""
    import numpy as np

    times = times.astype("datetime64[ns]")
    missing = np.isnat(times)
    ns = np.where(missing, 0, times.astype(np.int64))
    ms = ((ns + 500_000) // 1_000_000).astype("datetime64[ms]")
    text = [t + "Z" for t in np.datetime_as_string(ms, unit="ms").tolist()]
    if missing.any():
        text = [None if m else t for t, m in zip(text, missing.tolist())]
    return text


def numbers(column, values):
    """A numeric column's values as floats in its unit (NaN where missing)."""
    import numpy as np

    if column.kind == "deg":
        return np.degrees(values)
    if column.kind == "s":
        ns = np.asarray(values).astype("timedelta64[ns]")
        missing = np.isnat(ns)
        return np.where(missing, np.nan, np.where(missing, 0, ns.astype(np.int64)) / 1e9)
    return np.asarray(values, dtype=float)


def cells(columns, values, form):
    """Each column's values as text: as CSV and the table show them, or as
    JSON writes them (strings quoted; numbers as CSV writes them, whose
    value is the float nearest the rounded decimal either way; a missing
    value empty, or null in JSON)."""
    import numpy as np

    missing = "null" if form == "json" else ""
    out = []
    for c in columns:
        v = values[c.key]
        if c.kind == "time":
            text = iso_ms(np.asarray(v))
            if form == "json":
                out.append([missing if t is None else f'"{t}"' for t in text])
            else:
                out.append([missing if t is None else t for t in text] if None in text else text)
        elif c.kind in ("deg", "km", "num", "s"):
            decimals = c.table_decimals if form == "table" else SECOND_DECIMALS if c.kind == "s" else DECIMALS[form]
            # An elevation of -1e-11 rad at a rise on the horizon is 0, not -0.
            negative_zero = f"{-0.0:.{decimals}f}"
            text = [f"{a:.{decimals}f}" if a == a else missing for a in numbers(c, v).tolist()]
            out.append([t[1:] if t == negative_zero else t for t in text])
        elif c.kind == "flag":
            out.append(["true" if a else "false" for a in np.asarray(v, dtype=bool).tolist()])
        elif c.kind == "int":
            out.append([str(a) for a in np.asarray(v).tolist()])
        else:
            quoted = {}  # names repeat: each one quoted once
            out.append([quoted.setdefault(a, json.dumps(a, ensure_ascii=False)) for a in v] if form == "json"
                       else [str(a) for a in v])
    return out


@contextlib.contextmanager
def opened(path):
    """--output FILE opened for writing (before the search, so that a path
    that cannot be written stops the command before it computes), or
    standard output; flushed at the end."""
    if path is None:
        stream = sys.stdout
    else:
        try:
            stream = open(path, "w", encoding="utf-8", newline="")
        except OSError as e:
            raise UsageError(f"--output {path}: {e.strerror or e}") from None
    try:
        yield stream
        stream.flush()
    finally:
        if stream is not sys.stdout:
            stream.close()


def write(stream, form, columns, values):
    """Write the rows (values: column key -> a sequence, all of one length)."""
    data = cells(columns, values, form)
    if form == "csv":
        w = csv.writer(stream, lineterminator="\n")
        w.writerow([c.key for c in columns])
        w.writerows(zip(*data))
    elif form == "json":
        # One object a line, its keys in the columns' order.
        row = "{{" + ", ".join(f'"{c.key}": {{}}' for c in columns) + "}}"
        stream.write("[\n" + ",\n".join(row.format(*r) for r in zip(*data)) + ("\n" if data[0] else "") + "]\n")
    else:
        write_table(stream, columns, data)


def write_table(stream, columns, data):
    """Aligned columns, text to the left and numbers to the right; the flags
    that are set, by name, in one last column."""
    shown = [(c, d) for c, d in zip(columns, data) if c.kind != "flag"]
    flags = [(c, d) for c, d in zip(columns, data) if c.kind == "flag"]
    headings = [c.heading for c, _ in shown]
    body = [d for _, d in shown]
    if flags:
        headings.append("flags")
        names = [c.key for c, _ in flags]
        body.append([" ".join(n for n, f in zip(names, set_) if f == "true") for set_ in zip(*(d for _, d in flags))])
    widths = [max([len(h)] + [len(x) for x in col]) for h, col in zip(headings, body)]
    left = [c.kind in ("text", "time") for c, _ in shown] + [True] * bool(flags)
    row = "  ".join(f"{{:{'<' if l else '>'}{w}}}" for w, l in zip(widths, left))
    stream.write("".join(row.format(*r).rstrip() + "\n" for r in [headings, *zip(*body)]))
