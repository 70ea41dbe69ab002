"""Rows as text: an aligned table for a person, CSV with a header line, or
JSON (a list of objects, one per row).  Only units and text are made here:
instants as ISO 8601 UTC with Z, rounded to the millisecond; angles in
degrees; lengths in km, as the library gives them.
"""
import csv
import json
from dataclasses import dataclass

# Decimals of degrees and km: in CSV and JSON 6 (1e-6 degree is 2e-8 rad,
# the size of the differences of the Earth's rotation angle that the
# library's docstring states; 1e-6 km is a millimetre), in the table fewer.
DECIMALS = {"csv": 6, "json": 6, "table": 1}


@dataclass(frozen=True)
class Column:
    key: str  # CSV header, JSON key
    heading: str  # the table's heading ("" for a flag: the flags share one column)
    kind: str  # int, text, time (datetime64), deg (radians given), km, flag (bool)


def iso_ms(times):
    """datetime64 instants as ISO 8601 UTC text, rounded to the millisecond
    (halves up)."""
    import numpy as np

    ns = times.astype("datetime64[ns]").astype(np.int64)
    ms = ((ns + 500_000) // 1_000_000).astype("datetime64[ms]")
    return [t + "Z" for t in np.datetime_as_string(ms, unit="ms").tolist()]


def cells(columns, values, form):
    """Each column's values as text: as CSV and the table show them, or as
    JSON writes them (strings quoted; numbers as CSV writes them, whose
    value is the float nearest the rounded decimal either way)."""
    import numpy as np

    decimals = DECIMALS[form]
    out = []
    for c in columns:
        v = values[c.key]
        if c.kind == "time":
            text = iso_ms(np.asarray(v))
            out.append([f'"{t}"' for t in text] if form == "json" else text)
        elif c.kind in ("deg", "km"):
            x = (np.degrees(v) if c.kind == "deg" else np.asarray(v, dtype=float)).tolist()
            out.append([f"{a:.{decimals}f}" for a in x])
        elif c.kind == "flag":
            out.append(["true" if a else "false" for a in np.asarray(v, dtype=bool).tolist()])
        elif c.kind == "int":
            out.append([str(a) for a in np.asarray(v).tolist()])
        else:
            quoted = {}  # names repeat: each one quoted once
            out.append([quoted.setdefault(a, json.dumps(a, ensure_ascii=False)) for a in v] if form == "json"
                       else [str(a) for a in v])
    return out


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
