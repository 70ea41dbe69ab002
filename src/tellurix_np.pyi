"""Type stub of the tellurix_np extension module: tellurix for NumPy arrays.

Installed beside the compiled module (and as the PEP 561 stub-only package
``tellurix_np-stubs``).  tests/test_arrays.py compares it with the module.

Instants are UTC Julian dates, two-part UTC Julian dates t + t2, or
numpy.datetime64 values; each is tellurix.DateTime of its calendar fields,
and every value returned has the bits DateTime gives that instant.  Units:
dates in days, angles in radians, pole coordinates in arcseconds, TAI-UTC
and UT1-UTC in seconds, lengths in km (the unit of SGP4) and rates per
second.  Every 3x3 matrix maps r_to = M @ r_from.
"""
import os
from collections.abc import Callable, Iterator
from typing import Any, Literal, SupportsIndex, overload

import numpy
from numpy.typing import ArrayLike, NDArray

_Frame = Literal["itrf", "gtod", "teme", "tod", "mod", "j2000"]

FRAMES: tuple[str, ...]
"""The six frames in chain order, from the terrestrial frame to J2000."""
EARTH_ROTATION_RATE: float
"""The Earth's angular velocity in TEME used by transform, rad/s."""

EOP_REFERENCE: int
"""eop_source: a reference row, with the values tellurix was defined with."""
EOP_C04: int
"""eop_source: IERS 20 C04."""
EOP_RAPID: int
"""eop_source: IERS Bulletin A rapid values."""
EOP_PREDICTED: int
"""eop_source: IERS Bulletin A predictions."""
EOP_BEFORE: int
"""eop_source: before the table's first row, whose values hold."""
EOP_AFTER: int
"""eop_source: after the table's last row, whose values hold."""

class EopTable:
    """A daily Earth-orientation table of your own (pole coordinates, UT1-UTC
    at 0h UTC of consecutive days) for eop=; read-only, may be shared by threads."""

    def __init__(
        self, *, mjd: ArrayLike, px: ArrayLike, py: ArrayLike, ut1_minus_utc: ArrayLike, source: ArrayLike | None = None
    ) -> None: ...
    @staticmethod
    def from_files(finals: str | os.PathLike[str], c04: str | os.PathLike[str] | None = None) -> EopTable:
        """A table from finals2000A.all alone, or IERS 20 C04 then finals2000A.all."""
    @property
    def mjd(self) -> NDArray[numpy.float64]: ...
    @property
    def px(self) -> NDArray[numpy.float64]: ...
    @property
    def py(self) -> NDArray[numpy.float64]: ...
    @property
    def ut1_minus_utc(self) -> NDArray[numpy.float64]: ...
    @property
    def source(self) -> NDArray[numpy.int8]: ...
    def __getstate__(self) -> tuple[Any, ...]:
        """(first MJD, px, py, ut1_minus_utc, source, description), for pickle and copy."""
    def __setstate__(self, state: tuple[Any, ...], /) -> None: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __reduce_ex__(self, protocol: SupportsIndex, /) -> tuple[Any, ...]: ...
    def __len__(self) -> int: ...
    def __repr__(self) -> str: ...

def eop_info(eop: EopTable | None = None) -> dict[str, Any]:
    """Where a table comes from and how far each of its parts reaches."""

class Quantities:
    """Every derived quantity of a set of instants, one array per name:
    q.gast or q['gast'], each of the instants' (broadcast) shape.  The
    names are read-only; a Quantities pickles (any protocol) and copies."""

    @property
    def jd_utc(self) -> NDArray[numpy.float64]:
        """Julian date, UTC, days."""
    @property
    def jd_ut1(self) -> NDArray[numpy.float64]:
        """Julian date, UT1, days."""
    @property
    def jd_tai(self) -> NDArray[numpy.float64]:
        """Julian date, TAI, days."""
    @property
    def jd_tt(self) -> NDArray[numpy.float64]:
        """Julian date, TT, days."""
    @property
    def mjd_utc(self) -> NDArray[numpy.float64]:
        """Modified Julian date (JD - 2400000.5), UTC, days."""
    @property
    def mjd_ut1(self) -> NDArray[numpy.float64]:
        """Modified Julian date, UT1, days."""
    @property
    def mjd_tai(self) -> NDArray[numpy.float64]:
        """Modified Julian date, TAI, days."""
    @property
    def mjd_tt(self) -> NDArray[numpy.float64]:
        """Modified Julian date, TT, days."""
    @property
    def t_tt(self) -> NDArray[numpy.float64]:
        """Julian centuries of TT since J2000.0."""
    @property
    def gmst(self) -> NDArray[numpy.float64]:
        """Greenwich mean sidereal time (IAU 1982), rad, not wrapped to [0, 2 pi)."""
    @property
    def gast(self) -> NDArray[numpy.float64]:
        """Greenwich apparent sidereal time (GMST + IAU 1994 equation of the equinoxes), rad."""
    @property
    def dpsi(self) -> NDArray[numpy.float64]:
        """IAU 1980 nutation in longitude, rad."""
    @property
    def deps(self) -> NDArray[numpy.float64]:
        """IAU 1980 nutation in obliquity, rad."""
    @property
    def mean_obliquity(self) -> NDArray[numpy.float64]:
        """IAU 1980 mean obliquity of the ecliptic, rad."""
    @property
    def px(self) -> NDArray[numpy.float64]:
        """Pole coordinate x_p, arcsec."""
    @property
    def py(self) -> NDArray[numpy.float64]:
        """Pole coordinate y_p, arcsec."""
    @property
    def tai_minus_utc(self) -> NDArray[numpy.float64]:
        """TAI-UTC, s (whole seconds from the built-in leap seconds)."""
    @property
    def ut1_minus_utc(self) -> NDArray[numpy.float64]:
        """UT1-UTC, s (interpolated in the Earth-orientation table)."""
    @property
    def year(self) -> NDArray[numpy.int32]:
        """Calendar field, UTC (astronomical years: year 0 exists)."""
    @property
    def month(self) -> NDArray[numpy.int32]:
        """Calendar field, UTC."""
    @property
    def day(self) -> NDArray[numpy.int32]:
        """Calendar field, UTC."""
    @property
    def hour(self) -> NDArray[numpy.int32]:
        """Calendar field, UTC."""
    @property
    def minute(self) -> NDArray[numpy.int32]:
        """Calendar field, UTC."""
    @property
    def second(self) -> NDArray[numpy.int32]:
        """Calendar field, UTC."""
    @property
    def nanosecond(self) -> NDArray[numpy.int32]:
        """Calendar field, UTC."""
    @property
    def eop_source(self) -> NDArray[numpy.int8]:
        """Where each instant's pole and UT1-UTC come from: EOP_REFERENCE .. EOP_AFTER."""
    def __getitem__(self, name: str) -> NDArray[Any]:
        """The array of a name; TypeError for a key that is no str, KeyError for an unknown name."""
    def keys(self) -> list[str]:
        """The names of the quantities, in a fixed order."""
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def __contains__(self, name: object) -> bool: ...
    def __repr__(self) -> str: ...
    def __getstate__(self) -> dict[str, NDArray[Any]]:
        """{name: array} of every quantity, for pickle and copy."""
    def __setstate__(self, state: dict[str, NDArray[Any]], /) -> None: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __reduce_ex__(self, protocol: SupportsIndex, /) -> tuple[Any, ...]: ...

def derive(
    t: ArrayLike, t2: ArrayLike | None = None, *, eop: EopTable | None = None, workers: int | None = None
) -> Quantities:
    """Every derived quantity of the instants, as arrays of their shape."""

def matrix(
    frm: _Frame,
    to: _Frame,
    t: ArrayLike,
    t2: ArrayLike | None = None,
    *,
    eop: EopTable | None = None,
    out: NDArray[numpy.float64] | tuple[NDArray[numpy.float64]] | None = None,
    workers: int | None = None,
) -> NDArray[numpy.float64]:
    """The rotation from frm to to at each instant, shape (..., 3, 3)."""

@overload
def transform(
    r: ArrayLike,
    frm: _Frame,
    to: _Frame,
    t: ArrayLike,
    t2: ArrayLike | None = None,
    *,
    v: None = None,
    eop: EopTable | None = None,
    out: NDArray[numpy.float64] | tuple[NDArray[numpy.float64]] | None = None,
    workers: int | None = None,
) -> NDArray[numpy.float64]:
    """Positions, shape (..., 3), taken from frm to to."""
@overload
def transform(
    r: ArrayLike,
    frm: _Frame,
    to: _Frame,
    t: ArrayLike,
    t2: ArrayLike | None = None,
    *,
    v: ArrayLike,
    eop: EopTable | None = None,
    out: tuple[NDArray[numpy.float64] | None, NDArray[numpy.float64] | None] | None = None,
    workers: int | None = None,
) -> tuple[NDArray[numpy.float64], NDArray[numpy.float64]]:
    """Positions and velocities taken from frm to to, the Earth's rotation included."""

_Ellipsoid = Literal["wgs84", "grs80", "wgs72"] | tuple[float, float]

ELLIPSOIDS: dict[str, tuple[float, float]]
"""The named ellipsoids as (a, f): equatorial radius (km) and flattening."""

def geodetic(
    r: ArrayLike,
    ellipsoid: _Ellipsoid = "wgs84",
    *,
    out: tuple[NDArray[numpy.float64] | None, NDArray[numpy.float64] | None, NDArray[numpy.float64] | None]
    | None = None,
    workers: int | None = None,
) -> tuple[NDArray[numpy.float64], NDArray[numpy.float64], NDArray[numpy.float64]]:
    """Geodetic latitude, longitude (rad) and height (km) of Earth-fixed positions (..., 3)."""

def from_geodetic(
    lat: ArrayLike,
    lon: ArrayLike,
    height: ArrayLike,
    ellipsoid: _Ellipsoid = "wgs84",
    *,
    out: NDArray[numpy.float64] | tuple[NDArray[numpy.float64]] | None = None,
    workers: int | None = None,
) -> NDArray[numpy.float64]:
    """Earth-fixed positions (..., 3) of geodetic coordinates."""

def enu_matrix(lat: ArrayLike, lon: ArrayLike) -> NDArray[numpy.float64]:
    """The east-north-up basis (..., 3, 3), rows east, north, up: r_enu = M @ (r - station)."""

@overload
def to_enu(
    r: ArrayLike, lat: ArrayLike, lon: ArrayLike, height: ArrayLike, *, v: None = None,
    ellipsoid: _Ellipsoid = "wgs84",
    out: NDArray[numpy.float64] | tuple[NDArray[numpy.float64]] | None = None,
) -> NDArray[numpy.float64]:
    """Positions, shape (..., 3), in the stations' east-north-up frames."""
@overload
def to_enu(
    r: ArrayLike, lat: ArrayLike, lon: ArrayLike, height: ArrayLike, *, v: ArrayLike,
    ellipsoid: _Ellipsoid = "wgs84",
    out: tuple[NDArray[numpy.float64] | None, NDArray[numpy.float64] | None] | None = None,
) -> tuple[NDArray[numpy.float64], NDArray[numpy.float64]]:
    """Positions and velocities in the stations' east-north-up frames."""

class LookAngles:
    """How stations see positions, one array per name: a.azimuth or
    a['azimuth']; the rates only when look_angles had velocities.  The
    names are read-only; a LookAngles pickles (any protocol) and copies."""

    @property
    def azimuth(self) -> NDArray[numpy.float64]:
        """From north through east, [0, 2 pi), rad."""
    @property
    def elevation(self) -> NDArray[numpy.float64]:
        """Above the local horizon (normal to the ellipsoid), rad."""
    @property
    def range(self) -> NDArray[numpy.float64]:
        """km."""
    @property
    def range_rate(self) -> NDArray[numpy.float64]:
        """km/s (AttributeError without velocities)."""
    @property
    def azimuth_rate(self) -> NDArray[numpy.float64]:
        """rad/s (AttributeError without velocities)."""
    @property
    def elevation_rate(self) -> NDArray[numpy.float64]:
        """rad/s (AttributeError without velocities)."""
    def __getitem__(self, name: str) -> NDArray[numpy.float64]:
        """The array of a name; TypeError for a key that is no str, KeyError for a name it does not hold."""
    def keys(self) -> list[str]:
        """The names of the quantities, in a fixed order."""
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def __contains__(self, name: object) -> bool: ...
    def __repr__(self) -> str: ...
    def __getstate__(self) -> dict[str, NDArray[Any]]:
        """{name: array} of every quantity held, for pickle and copy."""
    def __setstate__(self, state: dict[str, NDArray[Any]], /) -> None: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __reduce_ex__(self, protocol: SupportsIndex, /) -> tuple[Any, ...]: ...

def look_angles(
    r: ArrayLike, lat: ArrayLike, lon: ArrayLike, height: ArrayLike, *, v: ArrayLike | None = None,
    ellipsoid: _Ellipsoid = "wgs84",
    out: tuple[NDArray[numpy.float64] | None, ...] | None = None,
    workers: int | None = None,
) -> LookAngles:
    """Azimuth, elevation and range (and with v their rates) of positions seen from stations."""

def illumination(
    r: ArrayLike,
    t: ArrayLike,
    t2: ArrayLike | None = None,
    *,
    frame: _Frame = "itrf",
    ellipsoid: _Ellipsoid = "wgs84",
    atmosphere: float = 0.0,
    eop: EopTable | None = None,
    out: NDArray[numpy.float64] | tuple[NDArray[numpy.float64]] | None = None,
    workers: int | None = None,
) -> NDArray[numpy.float64]:
    """The part of the Sun's disc seen past the Earth from positions (..., 3) in km: 1 lit, 0 umbra."""

def sunlit(
    r: ArrayLike,
    t: ArrayLike,
    t2: ArrayLike | None = None,
    *,
    frame: _Frame = "itrf",
    ellipsoid: _Ellipsoid = "wgs84",
    atmosphere: float = 0.0,
    eop: EopTable | None = None,
    out: NDArray[numpy.bool_] | tuple[NDArray[numpy.bool_]] | None = None,
    workers: int | None = None,
) -> NDArray[numpy.bool_]:
    """Whether positions (..., 3) in km see the Sun's centre above the Earth's limb."""

def beta_angle(
    r: ArrayLike,
    v: ArrayLike,
    t: ArrayLike,
    t2: ArrayLike | None = None,
    *,
    frame: _Frame = "teme",
    eop: EopTable | None = None,
) -> NDArray[numpy.float64]:
    """The Sun's elevation (rad) above the orbital plane of r and v, positive on the side of r x v."""

def build_info() -> dict[str, str]:
    """What this build is and runs: compiler, compiler_version, cxx_library,
    glibc (made against; no newer one needed) and vector_path ('avx2' or 'baseline')."""

class Passes:
    """The passes found by passes(), one row per pass (sorted by rise, then
    satellite, then station), one array per name: p.rise or p['rise'].
    len(p) is the number of passes.  The names are read-only; a Passes
    pickles (any protocol) and copies."""

    @property
    def satellite(self) -> NDArray[numpy.int64]:
        """The satellite's index in propagate's states (0 for one satellite)."""
    @property
    def station(self) -> NDArray[numpy.int64]:
        """The station's index in the broadcast (K,) stations (0 for one)."""
    @property
    def rise(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: where the elevation reaches the mask, or start."""
    @property
    def culmination(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: the highest point of the pass within the window."""
    @property
    def set(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: where the elevation falls below the mask, or stop."""
    @property
    def rise_azimuth(self) -> NDArray[numpy.float64]:
        """rad, from north through east."""
    @property
    def culmination_azimuth(self) -> NDArray[numpy.float64]:
        """rad, from north through east."""
    @property
    def set_azimuth(self) -> NDArray[numpy.float64]:
        """rad, from north through east."""
    @property
    def max_elevation(self) -> NDArray[numpy.float64]:
        """rad, the elevation at the culmination."""
    @property
    def culmination_range(self) -> NDArray[numpy.float64]:
        """km."""
    @property
    def starts_before(self) -> NDArray[numpy.bool_]:
        """Already above the mask at start (the rise is start)."""
    @property
    def ends_after(self) -> NDArray[numpy.bool_]:
        """Still above the mask at stop (the set is stop)."""
    @property
    def interrupted(self) -> NDArray[numpy.bool_]:
        """The pass reaches a propagation error and ends or starts at the last good instant found."""
    def __getitem__(self, name: str) -> NDArray[Any]:
        """The array of a name; TypeError for a key that is no str, KeyError for an unknown name."""
    def keys(self) -> list[str]:
        """The names of the arrays, in a fixed order."""
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int:
        """The number of passes."""
    def __contains__(self, name: object) -> bool: ...
    def __repr__(self) -> str: ...
    def __getstate__(self) -> dict[str, NDArray[Any]]:
        """{name: array}, for pickle and copy."""
    def __setstate__(self, state: dict[str, NDArray[Any]], /) -> None: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __reduce_ex__(self, protocol: SupportsIndex, /) -> tuple[Any, ...]: ...

def passes(
    propagate: Callable[[NDArray[numpy.float64], NDArray[numpy.float64]], tuple[ArrayLike, ArrayLike, ArrayLike]],
    lat: ArrayLike,
    lon: ArrayLike,
    height: ArrayLike,
    start: ArrayLike,
    stop: ArrayLike,
    *,
    min_elevation: float = 0.0,
    frame: _Frame = "teme",
    ellipsoid: _Ellipsoid = "wgs84",
    eop: EopTable | None = None,
) -> Passes:
    """Every interval in which each satellite is at or above min_elevation (rad) from each station."""

def sun(
    t: ArrayLike,
    t2: ArrayLike | None = None,
    *,
    frame: _Frame = "itrf",
    apparent: bool = True,
    eop: EopTable | None = None,
    out: NDArray[numpy.float64] | tuple[NDArray[numpy.float64]] | None = None,
    workers: int | None = None,
) -> NDArray[numpy.float64]:
    """The geocentric position of the Sun's centre (km), shape (..., 3), from DE421."""

class Eclipses:
    """The passages through the Earth's shadow found by eclipses(), one row
    per passage (sorted by penumbra_start, then satellite), one array per
    name: e.penumbra_start or e['penumbra_start'].  len(e) is the number of
    passages.  The names are read-only; an Eclipses pickles (any protocol)
    and copies."""

    @property
    def satellite(self) -> NDArray[numpy.int64]:
        """The satellite's index in propagate's states (0 for one satellite)."""
    @property
    def penumbra_start(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: where the Earth begins to cover the Sun's disc, or start."""
    @property
    def umbra_start(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: where it covers all of it (or start); NaT for a passage in the penumbra alone."""
    @property
    def umbra_end(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: where the Sun's disc reappears (or stop); NaT for a passage in the penumbra alone."""
    @property
    def penumbra_end(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: where all of the Sun's disc is seen again, or stop."""
    @property
    def min_illumination(self) -> NDArray[numpy.float64]:
        """The part of the Sun's disc seen at the deepest point of the passage (0 in the umbra)."""
    @property
    def starts_before(self) -> NDArray[numpy.bool_]:
        """Already in the shadow at start (penumbra_start is start)."""
    @property
    def ends_after(self) -> NDArray[numpy.bool_]:
        """Still in the shadow at stop (penumbra_end is stop)."""
    @property
    def interrupted(self) -> NDArray[numpy.bool_]:
        """The passage reaches a propagation error and ends or starts at the last good instant found."""
    def __getitem__(self, name: str) -> NDArray[Any]:
        """The array of a name; TypeError for a key that is no str, KeyError for an unknown name."""
    def keys(self) -> list[str]:
        """The names of the arrays, in a fixed order."""
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int:
        """The number of passages."""
    def __contains__(self, name: object) -> bool: ...
    def __repr__(self) -> str: ...
    def __getstate__(self) -> dict[str, NDArray[Any]]:
        """{name: array}, for pickle and copy."""
    def __setstate__(self, state: dict[str, NDArray[Any]], /) -> None: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __reduce_ex__(self, protocol: SupportsIndex, /) -> tuple[Any, ...]: ...

def eclipses(
    propagate: Callable[[NDArray[numpy.float64], NDArray[numpy.float64]], tuple[ArrayLike, ArrayLike, ArrayLike]],
    start: ArrayLike,
    stop: ArrayLike,
    *,
    frame: _Frame = "teme",
    ellipsoid: _Ellipsoid = "wgs84",
    atmosphere: float = 0.0,
    eop: EopTable | None = None,
) -> Eclipses:
    """Every passage of each satellite through the Earth's shadow (penumbra and umbra) between start and stop."""

REASON_RISE_OR_SET: int
"""VisiblePasses.start_reason / end_reason: the satellite crosses the elevation mask."""
REASON_SHADOW: int
"""VisiblePasses.start_reason / end_reason: the satellite leaves or enters the Earth's shadow."""
REASON_TWILIGHT: int
"""VisiblePasses.start_reason / end_reason: the Sun passes the station's limit."""
REASON_WINDOW_EDGE: int
"""VisiblePasses.start_reason / end_reason: the window begins or ends."""
REASON_PROPAGATION_ERROR: int
"""VisiblePasses.start_reason / end_reason: the pass ends next to an instant without a state."""

class VisiblePasses:
    """The visible passes found by visible_passes(), one row per visible
    interval (sorted by start, then satellite, then station), one array per
    name: p.start or p['start'].  len(p) is the number of rows.  The names
    are read-only; a VisiblePasses pickles (any protocol) and copies."""

    @property
    def satellite(self) -> NDArray[numpy.int64]:
        """The satellite's index in propagate's states (0 for one satellite)."""
    @property
    def station(self) -> NDArray[numpy.int64]:
        """The station's index in the broadcast (lat, lon, height)."""
    @property
    def start(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: where the satellite becomes visible."""
    @property
    def culmination(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: the highest point of the visible interval."""
    @property
    def end(self) -> NDArray[numpy.datetime64]:
        """UTC, datetime64[ns]: where it is visible no more."""
    @property
    def start_azimuth(self) -> NDArray[numpy.float64]:
        """rad, from north through east."""
    @property
    def start_elevation(self) -> NDArray[numpy.float64]:
        """rad."""
    @property
    def culmination_azimuth(self) -> NDArray[numpy.float64]:
        """rad, from north through east."""
    @property
    def culmination_elevation(self) -> NDArray[numpy.float64]:
        """rad."""
    @property
    def end_azimuth(self) -> NDArray[numpy.float64]:
        """rad, from north through east."""
    @property
    def end_elevation(self) -> NDArray[numpy.float64]:
        """rad."""
    @property
    def culmination_range(self) -> NDArray[numpy.float64]:
        """km."""
    @property
    def phase_angle(self) -> NDArray[numpy.float64]:
        """rad: Sun - satellite - station, at the culmination."""
    @property
    def magnitude(self) -> NDArray[numpy.float64]:
        """At the culmination, from std_magnitude (a diffuse sphere); NaN without it."""
    @property
    def start_reason(self) -> NDArray[numpy.int8]:
        """Why the interval begins: REASON_RISE_OR_SET .. REASON_PROPAGATION_ERROR."""
    @property
    def end_reason(self) -> NDArray[numpy.int8]:
        """Why the interval ends: REASON_RISE_OR_SET .. REASON_PROPAGATION_ERROR."""
    def __getitem__(self, name: str) -> NDArray[Any]:
        """The array of a name; TypeError for a key that is no str, KeyError for an unknown name."""
    def keys(self) -> list[str]:
        """The names of the arrays, in a fixed order."""
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int:
        """The number of visible intervals."""
    def __contains__(self, name: object) -> bool: ...
    def __repr__(self) -> str: ...
    def __getstate__(self) -> dict[str, NDArray[Any]]:
        """{name: array}, for pickle and copy."""
    def __setstate__(self, state: dict[str, NDArray[Any]], /) -> None: ...
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __reduce_ex__(self, protocol: SupportsIndex, /) -> tuple[Any, ...]: ...

def visible_passes(
    propagate: Callable[[NDArray[numpy.float64], NDArray[numpy.float64]], tuple[ArrayLike, ArrayLike, ArrayLike]],
    lat: ArrayLike,
    lon: ArrayLike,
    height: ArrayLike,
    start: ArrayLike,
    stop: ArrayLike,
    *,
    min_elevation: float = 0.0,
    max_sun_elevation: float = -0.10472,
    lit: Literal["centre", "any", "full"] = "centre",
    std_magnitude: ArrayLike | None = None,
    frame: _Frame = "teme",
    ellipsoid: _Ellipsoid = "wgs84",
    eop: EopTable | None = None,
) -> VisiblePasses:
    """The parts of each pass in which the satellite is lit and the station's sky dark."""
