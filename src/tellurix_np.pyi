"""Type stub of the tellurix_np extension module: tellurix for NumPy arrays.

Installed beside the compiled module (and as the PEP 561 stub-only package
``tellurix_np-stubs``).  tests/test_arrays.py compares it with the module.

Instants are UTC Julian dates, two-part UTC Julian dates t + t2, or
numpy.datetime64 values; each is tellurix.DateTime of its calendar fields,
and every value returned has the bits DateTime gives that instant.  Units:
dates in days, angles in radians, pole coordinates in arcseconds, TAI-UTC
and UT1-UTC in seconds.  Every 3x3 matrix maps r_to = M @ r_from.
"""
from collections.abc import Iterator
from typing import Any, Literal, overload

import numpy
from numpy.typing import ArrayLike, NDArray

_Frame = Literal["itrf", "gtod", "teme", "tod", "mod", "j2000"]

FRAMES: tuple[str, ...]
"""The six frames in chain order, from the terrestrial frame to J2000."""
EARTH_ROTATION_RATE: float
"""The Earth's angular velocity in TEME used by transform, rad/s."""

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
    def __getitem__(self, name: str) -> NDArray[Any]: ...
    def keys(self) -> list[str]:
        """The names of the quantities, in a fixed order."""
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    def __contains__(self, name: object) -> bool: ...
    def __repr__(self) -> str: ...

def derive(t: ArrayLike, t2: ArrayLike | None = None) -> Quantities:
    """Every derived quantity of the instants, as arrays of their shape."""

def matrix(frm: _Frame, to: _Frame, t: ArrayLike, t2: ArrayLike | None = None) -> NDArray[numpy.float64]:
    """The rotation from frm to to at each instant, shape (..., 3, 3)."""

@overload
def transform(
    r: ArrayLike, frm: _Frame, to: _Frame, t: ArrayLike, t2: ArrayLike | None = None, *, v: None = None
) -> NDArray[numpy.float64]:
    """Positions, shape (..., 3), taken from frm to to."""
@overload
def transform(
    r: ArrayLike, frm: _Frame, to: _Frame, t: ArrayLike, t2: ArrayLike | None = None, *, v: ArrayLike
) -> tuple[NDArray[numpy.float64], NDArray[numpy.float64]]:
    """Positions and velocities taken from frm to to, the Earth's rotation included."""

def build_info() -> dict[str, str]:
    """What this build is and runs: compiler, compiler_version, cxx_library,
    glibc (made against; no newer one needed) and vector_path ('avx2' or 'baseline')."""
