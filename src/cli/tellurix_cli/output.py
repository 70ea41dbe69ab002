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
    """Each column's values as Python values of the form: str for the table
    and CSV, JSON's types for JSON."""
    import numpy as np

    decimals = DECIMALS[form]
    out = []
    for c in columns:
        v = values[c.key]
        if c.kind == "time":
            out.append(iso_ms(np.asarray(v)))
        elif c.kind in ("deg", "km"):
            x = (np.degrees(v) if c.kind == "deg" else np.asarray(v, dtype=float)).tolist()
            out.append([round(a, decimals) for a in x] if form == "json" else [f"{a:.{decimals}f}" for a in x])
        elif c.kind == "flag":
            b = np.asarray(v, dtype=bool).tolist()
            out.append(b if form == "json" else ["true" if a else "false" for a in b])
        elif c.kind == "int":
            i = np.asarray(v).tolist()
            out.append(i if form == "json" else [str(a) for a in i])
        else:
            out.append([str(a) for a in v])
    return out


def write(stream, form, columns, values):
    """Write the rows (values: column key -> a sequence, all of one length)."""
    data = cells(columns, values, form)
    rows = list(zip(*data))
    if form == "csv":
        w = csv.writer(stream, lineterminator="\n")
        w.writerow([c.key for c in columns])
        w.writerows(rows)
    elif form == "json":
        keys = [c.key for c in columns]
        stream.write("[\n" + ",\n".join(json.dumps(dict(zip(keys, r)), ensure_ascii=False) for r in rows)
                     + ("\n" if rows else "") + "]\n")
    else:
        write_table(stream, columns, data)


def write_table(stream, columns, data):
    """Aligned columns, text to the left and numbers to the right; the flags
    that are set, by name, in one last column."""
    shown = [(c, d) for c, d in zip(columns, data) if c.kind != "flag"]
    flags = [(c, d) for c, d in zip(columns, data) if c.kind == "flag"]
    headings = [c.heading for c, _ in shown]
    body = [list(d) for _, d in shown]
    if flags:
        headings.append("flags")
        n = len(flags[0][1])
        body.append([" ".join(c.key for c, d in flags if d[i] == "true") for i in range(n)])
    widths = [max([len(h)] + [len(x) for x in col]) for h, col in zip(headings, body)]
    left = [c.kind in ("text", "time") for c, _ in shown] + [True] * bool(flags)

    def line(fields):
        text = "  ".join(f.ljust(w) if l else f.rjust(w) for f, w, l in zip(fields, widths, left))
        return text.rstrip() + "\n"

    stream.write(line(headings) + "".join(line(r) for r in zip(*body)))
