"""Element sets as people have them, read into the sgp4 package's Satrec:
TLE files (two lines per satellite, or three with its name before them,
thousands to a file), and CCSDS Orbit Mean-Elements Messages (OMM) in CSV,
XML or JSON with the CCSDS keyword names (as CelesTrak and Space-Track
publish them).

Each file's form is told from its content, so that standard input works
too.  An element set that cannot be read (a TLE line of the wrong length,
with a wrong checksum or a field that does not parse; an OMM without a
keyword it needs) or that SGP4 cannot initialise is reported as
FILE:LINE: what is wrong, and skipped; the others are read.
"""
import csv
import fnmatch
import io
import json
import re
import sys
from dataclasses import dataclass

from ._command import UsageError


@dataclass
class Satellite:
    satrec: object  # sgp4.api.Satrec
    number: int  # catalogue number (an Alpha-5 number as its integer)
    name: str  # "" where the element set has none


class Problems:
    """Skipped input, each reported on standard error as it is found:
    SOURCE:LINE: what is wrong.  At most LIMIT lines per source, then how
    many more (a file that is not elements at all would fill a screen)."""

    LIMIT = 20

    def __init__(self, stream=None):
        self.stream = stream or sys.stderr
        self.count = 0
        self.per_source = {}

    def __call__(self, source, line, what):
        self.count += 1
        n = self.per_source[source] = self.per_source.get(source, 0) + 1
        if n <= self.LIMIT:
            self.stream.write(f"{source}:{line}: {what}\n" if line else f"{source}: {what}\n")

    def end(self, source):
        more = self.per_source.get(source, 0) - self.LIMIT
        if more > 0:
            self.stream.write(f"{source}: {more} more problems not shown\n")


def read(path, problems):
    """The satellites of one file (- for standard input).  OSError where the
    file cannot be read."""
    if path == "-":
        data, source = sys.stdin.buffer.read(), "<stdin>"
    else:
        with open(path, "rb") as f:
            data, source = f.read(), path
    text = data.decode("utf-8-sig", errors="replace")
    head = text.lstrip()
    first_line = head.split("\n", 1)[0].upper()
    if head.startswith("<"):
        satellites = read_xml(data, source, problems)
    elif head.startswith(("[", "{")):
        satellites = read_json(text, source, problems)
    elif head.startswith("CCSDS_OMM_VERS"):
        problems(source, 1, "an OMM in keyword=value form (KVN), which is not read: give it as XML, JSON or CSV")
        satellites = []
    elif "," in first_line and ("NORAD_CAT_ID" in first_line or "MEAN_MOTION" in first_line):
        satellites = read_csv(text, source, problems)
    else:
        satellites = read_tle(text, source, problems)
    problems.end(source)
    return satellites


def catalogue(args):
    """The satellites of a command's ELEMENTS files and --satellite
    selectors, and the Problems that reported what was skipped.
    UsageError where a file cannot be read, or without the sgp4 package."""
    try:
        import sgp4.api  # noqa: F401
    except ImportError:
        raise UsageError("the sgp4 package is needed: pip install sgp4") from None
    problems = Problems(sys.stderr)
    satellites = []
    for path in args.elements:
        try:
            satellites += read(path, problems)
        except OSError as e:
            raise UsageError(f"{path}: {e.strerror or e}") from None
    command = f"tellurix {args.command}"
    satellites = select(satellites, args.satellite,
                        lambda s: problems(command, 0, f"--satellite {s}: no satellite of this number or name"))
    if not satellites:
        problems(command, 0, "no satellite to search")
    return satellites, problems


def select(satellites, selectors, report):
    """The satellites that one of the selectors names, in their order:
    digits select a catalogue number, other text the names that match it
    (case ignored, shell wildcards * ? [...]).  report(selector) is called
    for each selector that selects nothing."""
    if not selectors:
        return satellites
    chosen = set()
    for selector in selectors:
        key = selector.strip()
        if key.isdigit():
            hits = {i for i, s in enumerate(satellites) if s.number == int(key)}
        else:
            pattern = key.casefold()
            hits = {i for i, s in enumerate(satellites) if fnmatch.fnmatchcase(s.name.casefold(), pattern)}
        if not hits:
            report(selector)
        chosen |= hits
    return [s for i, s in enumerate(satellites) if i in chosen]


def initialised(satrec, number, name, source, line, problems):
    """The Satellite, or None (reported) where SGP4 could not initialise the
    elements: the error code its initialisation leaves."""
    if satrec.error:
        from sgp4.api import SGP4_ERRORS

        reason = SGP4_ERRORS.get(satrec.error, "")
        problems(source, line, f"{label(name, number)}: SGP4 cannot initialise these elements: error "
                               f"{satrec.error}" + (f", {reason}" if reason else ""))
        return None
    return Satellite(satrec, number, name)


def label(name, number):
    return f"{name} ({number})" if name else f"satellite {number}"


# --- TLE ----------------------------------------------------------------------
# The fields SGP4 reads, by line: name, 0-based slice of the 69 columns, and
# the form of the text there (NORAD's two-line format, as in Hoots and
# Roehrich, Spacetrack Report No. 3, 1980, and CelesTrak's TLE FAQ).
# Numbers may be padded with blanks; the exponent fields are a mantissa
# with an implied leading decimal point and a signed power of ten.
_CATALOGUE = r"[ \dA-HJ-NP-Z][ \d]{3}\d"  # Alpha-5: a letter for the digits above 9
_EXPONENT = r" *[+-]?\d{1,5}[ +-]\d"
TLE_FIELDS = {
    "1": (("catalogue number", slice(2, 7), _CATALOGUE),
          ("epoch year", slice(18, 20), r"[ \d]\d"),
          ("epoch day", slice(20, 32), r" *\d{1,3}\.\d+ *"),
          ("first derivative of the mean motion", slice(33, 43), r" *[+-]?\d*\.\d+ *"),
          ("second derivative of the mean motion", slice(44, 52), _EXPONENT),
          ("BSTAR drag term", slice(53, 61), _EXPONENT)),
    "2": (("catalogue number", slice(2, 7), _CATALOGUE),
          ("inclination", slice(8, 16), r" *\d+(\.\d*)? *"),
          ("right ascension of the ascending node", slice(17, 25), r" *\d+(\.\d*)? *"),
          ("eccentricity", slice(26, 33), r" *\d+"),
          ("argument of perigee", slice(34, 42), r" *\d+(\.\d*)? *"),
          ("mean anomaly", slice(43, 51), r" *\d+(\.\d*)? *"),
          ("mean motion", slice(52, 63), r" *\d+\.\d* *")),
}
_FIELD_FORMS = {k: tuple((n, s, re.compile(p)) for n, s, p in v) for k, v in TLE_FIELDS.items()}
# The checksum: the digits of columns 1-68 added up, each minus sign
# counting one, modulo 10.  Everything else is deleted, the minus signs
# become ones, and the bytes' sum less 48 per digit is the digits' sum.
_CHECKSUM_DIGITS = str.maketrans({**{chr(c): None for c in range(128) if not chr(c).isdigit()}, "-": "1"})


def checksum(line):
    digits = line[:68].translate(_CHECKSUM_DIGITS).encode()
    return (sum(digits) - 48 * len(digits)) % 10


def tle_line_problem(line, number):
    """What is wrong with a TLE line (line 1 or 2), or None."""
    if not line.isascii():
        column = next(i for i, c in enumerate(line) if not c.isascii()) + 1
        return f"line {number} has a character that is not ASCII in column {column}"
    if len(line) != 69:
        return f"line {number} has {len(line)} columns, not 69"
    if not line[68].isdigit():
        return f"line {number} has no checksum digit in column 69 ({line[68]!r})"
    if checksum(line) != int(line[68]):
        return f"line {number} fails its checksum: its columns 1-68 give {checksum(line)}, column 69 says {line[68]}"
    for name, columns, form in _FIELD_FORMS[number]:
        if form.fullmatch(line[columns]) is None:
            return (f"line {number}: the {name} (columns {columns.start + 1}-{columns.stop}) "
                    f"{line[columns].strip()!r} does not parse")
    return None


def read_tle(text, source, problems):
    """Two-line element sets, each with its name on the line before it where
    there is one (three-line form; a leading '0 ' is dropped).  Blank lines
    and # comments are skipped."""
    from sgp4.api import Satrec

    satellites = []
    lines = text.splitlines()
    name, name_line = None, 0
    i = 0
    while i < len(lines):
        line, n = lines[i].rstrip(), i + 1
        i += 1
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("1 ") and i < len(lines) and lines[i].startswith("2 "):
            line2, n2 = lines[i].rstrip(), i + 1
            i += 1
            found = [(k, p) for k, p in ((n, tle_line_problem(line, "1")), (n2, tle_line_problem(line2, "2"))) if p]
            for at, what in found:
                problems(source, at, what)
            if not found and line[2:7] != line2[2:7]:
                found = True
                problems(source, n2, f"line 2 is of satellite {line2[2:7].strip()}, line 1 of {line[2:7].strip()}")
            if not found:
                try:
                    satrec = Satrec.twoline2rv(line, line2)
                except ValueError as e:
                    problems(source, n, f"the elements do not parse: {e}")
                else:
                    sat = initialised(satrec, satrec.satnum, name or "", source, n, problems)
                    if sat is not None:
                        satellites.append(sat)
            name = None
            continue
        if line.startswith("1 "):
            problems(source, n, "line 1 without a line 2 after it")
        elif line.startswith("2 "):
            problems(source, n, "line 2 without a line 1 before it")
        else:
            if name is not None:
                problems(source, name_line, f"neither a TLE line nor a name before one: {name!r}")
            name, name_line = line.strip(), n
            if name.startswith("0 "):
                name = name[2:].strip()
            continue
        name = None
    if name is not None:
        problems(source, name_line, f"neither a TLE line nor a name before one: {name!r}")
    return satellites


# --- OMM ----------------------------------------------------------------------
# The keywords SGP4 needs (CCSDS 502.0-B-3, Orbit Data Messages, with the
# mean elements of SGP4), and the optional ones sgp4.omm.initialize reads
# too, given their CCSDS defaults where they are missing (they label the
# elements; they do not change the orbit).
OMM_NUMBERS = ("MEAN_MOTION", "ECCENTRICITY", "INCLINATION", "RA_OF_ASC_NODE", "ARG_OF_PERICENTER",
               "MEAN_ANOMALY", "BSTAR", "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT")
OMM_REQUIRED = ("NORAD_CAT_ID", "EPOCH") + OMM_NUMBERS
OMM_DEFAULTS = {"OBJECT_ID": "", "CLASSIFICATION_TYPE": "U", "EPHEMERIS_TYPE": "0", "ELEMENT_SET_NO": "999",
                "REV_AT_EPOCH": "0"}
_OMM_EPOCH = re.compile(r"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:\.(\d+))?Z?", re.IGNORECASE)


def omm_satellite(fields, source, line, problems):
    """The Satellite of one OMM's keywords (text or JSON values), or None
    (reported)."""
    from sgp4 import omm
    from sgp4.api import Satrec

    fields = {str(k).strip().upper(): v for k, v in fields.items() if k is not None}
    present = {k: str(v).strip() for k, v in fields.items() if v is not None and str(v).strip()}
    name = present.get("OBJECT_NAME", "")
    try:
        number = int(present.get("NORAD_CAT_ID", ""))
    except ValueError:
        number = None
    who = label(name, number) if number is not None else (name or "an element set")
    missing = [k for k in OMM_REQUIRED if k not in present]
    if missing:
        problems(source, line, f"{who}: no {', '.join(missing)}")
        return None
    if number is None:
        problems(source, line, f"{who}: NORAD_CAT_ID {present['NORAD_CAT_ID']!r} is not a catalogue number")
        return None
    for key in OMM_NUMBERS:
        try:
            float(present[key])
        except ValueError:
            problems(source, line, f"{who}: {key} {present[key]!r} is not a number")
            return None
    # sgp4.omm reads the epoch to the microsecond, with its fraction.
    epoch = _OMM_EPOCH.fullmatch(present["EPOCH"])
    if epoch is None:
        problems(source, line, f"{who}: EPOCH {present['EPOCH']!r} is not of the form YYYY-MM-DDThh:mm:ss[.ffffff]")
        return None
    present["EPOCH"] = f"{epoch[1]}.{(epoch[2] or '0')[:6]}"
    for key, default in OMM_DEFAULTS.items():
        present.setdefault(key, default)
    satrec = Satrec()
    try:
        omm.initialize(satrec, present)
    except (ValueError, OverflowError) as e:
        problems(source, line, f"{who}: the elements do not parse: {e}")
        return None
    return initialised(satrec, number, name, source, line, problems)


def read_csv(text, source, problems):
    """OMM in CSV: a header line of keywords, one element set a row
    (sgp4.omm.parse_csv), each row's line its number in messages."""
    from sgp4 import omm

    satellites = []
    rows = omm.parse_csv(io.StringIO(text))
    try:
        for row in rows:
            if any(v and v.strip() for v in row.values() if isinstance(v, str)):
                sat = omm_satellite(row, source, rows.line_num, problems)
                if sat is not None:
                    satellites.append(sat)
    except csv.Error as e:
        problems(source, rows.line_num, f"not CSV: {e}")
    return satellites


def read_json(text, source, problems):
    """OMM in JSON: a list of objects of keywords (or one object).  Read
    object by object, so that each one's line is known."""
    decoder = json.JSONDecoder()
    satellites = []
    blank = re.compile(r"\s*")
    pos = blank.match(text).end()
    line, counted = 1, 0

    def line_of(p):
        nonlocal line, counted
        line += text.count("\n", counted, p)
        counted = p
        return line

    try:
        if text.startswith("[", pos):
            pos = blank.match(text, pos + 1).end()
            while not text.startswith("]", pos):
                value, end = decoder.raw_decode(text, pos)
                at = line_of(pos)
                if isinstance(value, dict):
                    sat = omm_satellite(value, source, at, problems)
                    if sat is not None:
                        satellites.append(sat)
                else:
                    problems(source, at, f"an element set is an object of keywords, not {type(value).__name__}")
                pos = blank.match(text, end).end()
                if text.startswith(",", pos):
                    pos = blank.match(text, pos + 1).end()
                elif not text.startswith("]", pos):
                    raise json.JSONDecodeError("expected ',' or ']'", text, pos)
        else:
            value, _ = decoder.raw_decode(text, pos)
            sat = omm_satellite(value, source, line_of(pos), problems)
            if sat is not None:
                satellites.append(sat)
    except json.JSONDecodeError as e:
        problems(source, e.lineno, f"not JSON: {e.msg} (column {e.colno}); the rest of the file is skipped")
    return satellites


def read_xml(data, source, problems):
    """OMM in XML: an <ndm> or <omm> document whose <segment> elements each
    hold one element set, its keywords the tags of the leaf elements below
    (namespaces ignored).  Read with expat, so that each segment's line is
    known."""
    from xml.parsers import expat

    parser = expat.ParserCreate(namespace_separator="}")
    satellites = []
    segment = None  # (keywords, line) of the segment being read
    text = []

    def start(tag, _attributes):
        nonlocal segment
        if tag.rsplit("}", 1)[-1] == "segment":
            segment = ({}, parser.CurrentLineNumber)
        text.clear()

    def end(tag):
        nonlocal segment
        tag = tag.rsplit("}", 1)[-1]
        if tag == "segment" and segment is not None:
            sat = omm_satellite(segment[0], source, segment[1], problems)
            if sat is not None:
                satellites.append(sat)
            segment = None
        elif segment is not None and "".join(text).strip():
            segment[0].setdefault(tag, "".join(text))
        text.clear()

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text.append
    try:
        parser.Parse(data, True)
    except expat.ExpatError as e:
        problems(source, e.lineno, f"not well-formed XML: {expat.ErrorString(e.code)} (column {e.offset + 1}); "
                                   "the rest of the file is skipped")
    return satellites
