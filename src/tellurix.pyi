"""Type stub of the tellurix extension module.

Installed beside the compiled module (and as the PEP 561 stub-only package
``tellurix-stubs`` for type checkers that ignore single-file stubs).
tests/test_stubs.py compares every signature here with the signature lines
of the built module.

Units: dates in days (Julian and modified Julian dates), angles in radians,
pole coordinates in arcseconds, TAI-UTC and UT1-UTC in seconds.  Every
3x3 matrix maps column vectors r_to = M @ r_from.
"""
from collections.abc import Sequence
from typing import NoReturn, overload

import numpy
from numpy.typing import NDArray

class DateTime:
    """A UTC instant with its time scales, Earth-rotation angles and pole.

    Every derived value is computed once, when the instant is made or
    shifted; assigning an attribute stores that field only.
    """

    def __init__(
        self,
        year: int,
        month: int,
        day: int,
        hour: int = 0,
        minute: int = 0,
        second: int = 0,
        nanosecond: int = 0,
    ) -> None:
        """UTC calendar fields, signed 32-bit; time-of-day fields carry upward."""
    year: int
    month: int
    day: int
    hour: int
    minute: int
    second: int
    nanosecond: int
    px: float
    """Pole x coordinate, arcsec (built-in daily IERS table, interpolated)."""
    py: float
    """Pole y coordinate, arcsec (built-in daily IERS table, interpolated)."""
    gmst: float
    """Greenwich mean sidereal time, rad, ``|gmst|`` < 2 pi (IAU 1982)."""
    gast: float
    """Greenwich apparent sidereal time, rad (GMST + IAU 1994 equation of the equinoxes)."""
    def __repr__(self) -> str: ...
    def __str__(self) -> str: ...
    def __reduce__(self) -> NoReturn:
        """Refused with TypeError: a DateTime has no pickled form."""
    def __reduce_ex__(self, protocol: object, /) -> NoReturn:
        """Refused with TypeError, at every protocol (copy.copy too)."""
    @overload
    def __sub__(self, other: DateTime, /) -> TimeDelta:
        """Field-wise difference of two instants."""
    @overload
    def __sub__(self, other: TimeDelta, /) -> DateTime:
        """The instant shifted back by a duration."""
    def __add__(self, other: TimeDelta, /) -> DateTime:
        """The instant shifted by a calendar-aware duration."""
    jd_utc: float
    """Julian date, UTC, days."""
    jd_ut1: float
    """Julian date, UT1, days."""
    jd_tai: float
    """Julian date, TAI, days."""
    jd_tt: float
    """Julian date, TT, days."""
    mjd_utc: float
    """Modified Julian date (JD - 2400000.5), UTC, days."""
    mjd_ut1: float
    """Modified Julian date, UT1, days."""
    mjd_tai: float
    """Modified Julian date, TAI, days."""
    mjd_tt: float
    """Modified Julian date, TT, days."""
    def gtod_to_itrf(self) -> NDArray[numpy.float64]:
        """Polar motion R1(-y_p) R2(-x_p) (ERFA pom00, the transpose of IERS W), shape (3, 3)."""
    def teme_to_gtod(self) -> NDArray[numpy.float64]:
        """Earth rotation by GMST, R3(GMST), shape (3, 3)."""
    def tod_to_teme(self) -> NDArray[numpy.float64]:
        """Equation of the equinoxes dpsi cos(eps0) (no complementary terms), shape (3, 3)."""
    def mod_to_tod(self) -> NDArray[numpy.float64]:
        """IAU 1980 nutation, shape (3, 3)."""
    def j2000_to_mod(self) -> NDArray[numpy.float64]:
        """IAU 1976 precession, shape (3, 3)."""
    def itrf_to_j2000(self) -> NDArray[numpy.float64]:
        """The whole chain ITRF -> J2000, shape (3, 3)."""

class TimeDelta:
    """Seven independent signed 32-bit counts, applied field by field."""

    def __init__(
        self,
        years: int = 0,
        months: int = 0,
        days: int = 0,
        hours: int = 0,
        minutes: int = 0,
        seconds: int = 0,
        nanoseconds: int = 0,
    ) -> None: ...
    years: int
    months: int
    days: int
    hours: int
    minutes: int
    seconds: int
    nanoseconds: int
    def total_seconds(self) -> float:
        """Length in seconds, a year counted as 365.25 days and a month as 31."""
    def __repr__(self) -> str: ...
    def __str__(self) -> str: ...
    def __reduce__(self) -> NoReturn:
        """Refused with TypeError: a TimeDelta has no pickled form."""
    def __reduce_ex__(self, protocol: object, /) -> NoReturn:
        """Refused with TypeError, at every protocol (copy.copy too)."""

class DateTimeArray:
    """An unchangeable sequence of DateTime held by value."""

    def __init__(self, elements: Sequence[DateTime] | DateTimeArray, /) -> None:
        """Copies the instants of any sequence (not str or bytes)."""
    def __getitem__(self, index: int, /) -> DateTime:
        """A copy of element ``index`` (0 <= index < len); IndexError otherwise."""
    def __len__(self) -> int: ...
    def __reduce__(self) -> NoReturn:
        """Refused with TypeError: a DateTimeArray has no pickled form."""
    def __reduce_ex__(self, protocol: object, /) -> NoReturn:
        """Refused with TypeError, at every protocol (copy.copy too)."""
    def jd_utc(self) -> list[float]:
        """Julian dates, UTC, days."""
    def jd_ut1(self) -> list[float]:
        """Julian dates, UT1, days."""
    def jd_tai(self) -> list[float]:
        """Julian dates, TAI, days."""
    def jd_tt(self) -> list[float]:
        """Julian dates, TT, days."""
    def mjd_utc(self) -> list[float]:
        """Modified Julian dates, UTC, days."""
    def mjd_ut1(self) -> list[float]:
        """Modified Julian dates, UT1, days."""
    def mjd_tai(self) -> list[float]:
        """Modified Julian dates, TAI, days."""
    def mjd_tt(self) -> list[float]:
        """Modified Julian dates, TT, days."""
    def gast(self) -> list[float]:
        """Greenwich apparent sidereal times, rad."""
    def gmst(self) -> list[float]:
        """Greenwich mean sidereal times, rad."""
    def py(self) -> list[float]:
        """Pole y coordinates, arcsec."""
    def px(self) -> list[float]:
        """Pole x coordinates, arcsec."""
    def tai_minus_utc(self) -> list[float]:
        """TAI-UTC, s."""
    def ut1_minus_utc(self) -> list[float]:
        """UT1-UTC, s."""
    def itrf_to_j2000(self) -> list[NDArray[numpy.float64]]: ...
    def gtod_to_itrf(self) -> list[NDArray[numpy.float64]]: ...
    def teme_to_gtod(self) -> list[NDArray[numpy.float64]]: ...
    def tod_to_teme(self) -> list[NDArray[numpy.float64]]: ...
    def mod_to_tod(self) -> list[NDArray[numpy.float64]]: ...
    def j2000_to_mod(self) -> list[NDArray[numpy.float64]]: ...

def linspace(dt1: DateTime, dt2: DateTime, n: int, /) -> DateTimeArray:
    """n instants evenly spaced in jd_utc from dt1 to dt2, both ends included."""

def arange(dt1: DateTime, dt2: DateTime, step: TimeDelta, /) -> DateTimeArray:
    """trunc((dt2.jd_utc - dt1.jd_utc) / step) instants from dt1, step.total_seconds() apart."""

def jd_to_datetime(jd: float, /) -> DateTime:
    """The instant of a UTC Julian date (days), proleptic Gregorian calendar."""

def now() -> DateTime:
    """The current UTC instant from the system clock."""

def years(n: int, /) -> TimeDelta: ...
def months(n: int, /) -> TimeDelta: ...
def days(n: int, /) -> TimeDelta: ...
def hours(n: int, /) -> TimeDelta: ...
def minutes(n: int, /) -> TimeDelta: ...
def seconds(n: int, /) -> TimeDelta: ...
def nanoseconds(n: int, /) -> TimeDelta: ...
