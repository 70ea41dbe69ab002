"""Type stub of the tellurix_np extension module: tellurix for NumPy arrays.

Installed beside the compiled module (and as the PEP 561 stub-only package
``tellurix_np-stubs``).  tests/test_arrays.py compares it with the module.

Instants are UTC Julian dates, two-part UTC Julian dates t + t2, or
numpy.datetime64 values; each is tellurix.DateTime of its calendar fields,
and every value returned has the bits DateTime gives that instant.  Units:
dates in days, angles in radians, pole coordinates in arcseconds, TAI-UTC
and UT1-UTC in seconds.  Every 3x3 matrix maps r_to = M @ r_from.
"""
import os
from collections.abc import Iterator
from typing import Any, Literal, overload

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
    def __len__(self) -> int: ...
    def __repr__(self) -> str: ...

def eop_info(eop: EopTable | None = None) -> dict[str, Any]:
    """Where a table comes from and how far each of its parts reaches."""

class Quantities:
    """Every derived quantity of a set of instants, one array per name:
    q.gast or q['gast'], each of the instants' (broadcast) shape."""

    jd_utc: NDArray[numpy.float64]
    jd_ut1: NDArray[numpy.float64]
    jd_tai: NDArray[numpy.float64]
    jd_tt: NDArray[numpy.float64]
    mjd_utc: NDArray[numpy.float64]
    mjd_ut1: NDArray[numpy.float64]
    mjd_tai: NDArray[numpy.float64]
    mjd_tt: NDArray[numpy.float64]
    t_tt: NDArray[numpy.float64]
    """Julian centuries of TT since J2000.0."""
    gmst: NDArray[numpy.float64]
    gast: NDArray[numpy.float64]
    dpsi: NDArray[numpy.float64]
    """IAU 1980 nutation in longitude, rad."""
    deps: NDArray[numpy.float64]
    """IAU 1980 nutation in obliquity, rad."""
    mean_obliquity: NDArray[numpy.float64]
    px: NDArray[numpy.float64]
    py: NDArray[numpy.float64]
    tai_minus_utc: NDArray[numpy.float64]
    ut1_minus_utc: NDArray[numpy.float64]
    year: NDArray[numpy.int32]
    month: NDArray[numpy.int32]
    day: NDArray[numpy.int32]
    hour: NDArray[numpy.int32]
    minute: NDArray[numpy.int32]
    second: NDArray[numpy.int32]
    nanosecond: NDArray[numpy.int32]
    eop_source: NDArray[numpy.int8]
    """Where each instant's pole and UT1-UTC come from: EOP_REFERENCE .. EOP_AFTER."""
    def __getitem__(self, name: str) -> NDArray[Any]: ...
    def keys(self) -> list[str]:
        """The names of the quantities, in a fixed order."""
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def __contains__(self, name: object) -> bool: ...
    def __repr__(self) -> str: ...

def derive(t: ArrayLike, t2: ArrayLike | None = None, *, eop: EopTable | None = None) -> Quantities:
    """Every derived quantity of the instants, as arrays of their shape."""

def matrix(
    frm: _Frame, to: _Frame, t: ArrayLike, t2: ArrayLike | None = None, *, eop: EopTable | None = None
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
) -> tuple[NDArray[numpy.float64], NDArray[numpy.float64]]:
    """Positions and velocities taken from frm to to, the Earth's rotation included."""
