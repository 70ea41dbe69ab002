"""Ground stations from --station NAME=LAT,LON[,HEIGHT_M] and from
--stations FILE.csv: geodetic latitude and longitude in degrees (north and
east positive, on WGS 84, the ellipsoid tellurix_np.passes uses by
default) and the height above the ellipsoid in metres."""
import argparse
import csv
import math
from dataclasses import dataclass

from ._command import UsageError

FORM = "NAME=LAT,LON[,HEIGHT_M]"


@dataclass(frozen=True)
class Station:
    name: str
    lat: float  # degrees
    lon: float  # degrees
    height: float  # metres


def station_of(name, fields):
    """A Station of its name and its two or three fields of text; ValueError
    saying what is wrong."""
    name = name.strip()
    if not name:
        raise ValueError("a station needs a name")
    if len(fields) not in (2, 3):
        raise ValueError(f"expected latitude, longitude and optionally height, not {len(fields)} values")
    values = []
    for what, text in zip(("latitude", "longitude", "height"), fields):
        try:
            value = float(text)
        except ValueError:
            raise ValueError(f"{what} {text.strip()!r} is not a number") from None
        if not math.isfinite(value):
            raise ValueError(f"{what} {text.strip()!r} is not a finite number")
        values.append(value)
    lat, lon = values[:2]
    height = values[2] if len(values) == 3 else 0.0
    if not -90.0 <= lat <= 90.0:
        raise ValueError(f"latitude {lat:g} is outside -90 to 90 degrees")
    if not -180.0 <= lon <= 360.0:
        raise ValueError(f"longitude {lon:g} is outside -180 to 360 degrees")
    return Station(name, lat, lon, height)


def station_argument(text):
    """argparse type of --station."""
    name, sep, coordinates = text.partition("=")
    try:
        if not sep:
            raise ValueError(f"expected {FORM}")
        return station_of(name, coordinates.split(","))
    except ValueError as e:
        raise argparse.ArgumentTypeError(f"{text!r}: {e}") from None


def read_stations(path):
    """The stations of a CSV file: name,lat,lon[,height_m] on each line, an
    optional header line (its first field 'name'), # comments and blank
    lines ignored.  UsageError FILE:LINE: what is wrong."""
    try:
        with open(path, newline="", encoding="utf-8-sig") as f:
            rows = list(enumerate(csv.reader(f), start=1))
    except (OSError, UnicodeDecodeError, csv.Error) as e:
        raise UsageError(f"--stations {path}: {e}") from None
    stations = []
    for number, row in rows:
        if not row or not "".join(row).strip() or row[0].lstrip().startswith("#"):
            continue
        if not stations and row[0].strip().lower() == "name":
            continue
        try:
            stations.append(station_of(row[0], row[1:]))
        except ValueError as e:
            raise UsageError(f"{path}:{number}: {e}") from None
    return stations


def stations_of(args):
    """Every station of --station and --stations, in the order given; names
    unique."""
    stations = list(args.station or [])
    for path in args.stations or []:
        stations += read_stations(path)
    if not stations:
        raise UsageError(f"no station: give --station {FORM} or --stations FILE.csv")
    seen = set()
    for s in stations:
        if s.name in seen:
            raise UsageError(f"station {s.name!r} is given twice")
        seen.add(s.name)
    return stations
