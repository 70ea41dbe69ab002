"""DateTime construction, the upward carry of the time-of-day fields and the
UTC Julian date of calendar fields."""

import math

import erfa
import numpy as np
import pytest

from tellurix import DateTime, TimeDelta

INT32_MAX = 2**31 - 1


def fields(dt):
    return (dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.nanosecond)


@pytest.mark.parametrize("args, kwargs, expected", [
    ((2021, 1, 15), {}, (2021, 1, 15, 0, 0, 0, 0)),
    ((), dict(year=2021, month=1, day=15, hour=6), (2021, 1, 15, 6, 0, 0, 0)),
    ((2021, 1), dict(day=15, nanosecond=7), (2021, 1, 15, 0, 0, 0, 7)),
    ((), dict(nanosecond=9, second=8, minute=7, hour=6, day=5, month=4, year=3),
     (3, 4, 5, 6, 7, 8, 9)),
    ((2021, 2, 3, 4, 5, 6, 7), {}, (2021, 2, 3, 4, 5, 6, 7)),
])
def test_construction_by_position_and_keyword(args, kwargs, expected):
    assert fields(DateTime(*args, **kwargs)) == expected


@pytest.mark.parametrize("args, expected", [
    ((2000, 1, 1, 0, 0, 0, 1500000000), (2000, 1, 1, 0, 0, 1, 500000000)),
    ((2000, 1, 1, 0, 0, 3600), (2000, 1, 1, 1, 0, 0, 0)),
    ((2000, 1, 1, 25), (2000, 1, 2, 1, 0, 0, 0)),
    ((2016, 12, 31, 23, 59, 60), (2016, 12, 32, 0, 0, 0, 0)),
    ((2020, 1, 1, 23, 59, 59, 1000000000), (2020, 1, 2, 0, 0, 0, 0)),
    # No carry of days into months or months into years.
    ((2000, 1, 32), (2000, 1, 32, 0, 0, 0, 0)),
    ((2000, 13, 1), (2000, 13, 1, 0, 0, 0, 0)),
    ((2000, 2, 30, 48), (2000, 2, 32, 0, 0, 0, 0)),
    # Negative fields are never borrowed from; a carry may land in one.
    ((2000, 1, 1, -1), (2000, 1, 1, -1, 0, 0, 0)),
    ((2000, 1, 1, -5, 0, 0, -1), (2000, 1, 1, -5, 0, 0, -1)),
    ((2000, 1, 1, 0, -1, 120), (2000, 1, 1, 0, 1, 0, 0)),
    ((2000, 1, -3, 72), (2000, 1, 0, 0, 0, 0, 0)),
    # Carries by division and remainder: an int32-sized field is carried at once.
    ((2000, 1, 1, 0, 0, 0, INT32_MAX), (2000, 1, 1, 0, 0, 2, 147483647)),
    ((2000, 1, 1, 0, 0, INT32_MAX), (2000, 1, 24856, 3, 14, 7, 0)),
    ((2000, 1, 1, 0, INT32_MAX), (2000, 1, 1491309, 2, 7, 0, 0)),
    ((2000, 1, 1, INT32_MAX), (2000, 1, 89478486, 7, 0, 0, 0)),
    ((2000, 1, INT32_MAX - 1, 23, 59, 59, 1999999999), (2000, 1, INT32_MAX, 0, 0, 0, 999999999)),
])
def test_normalisation(args, expected):
    dt = DateTime(*args)
    assert fields(dt) == expected
    # The carried fields designate the same instant as the raw ones.
    assert dt.jd_utc == DateTime(*expected).jd_utc


@pytest.mark.parametrize("args, field", [
    ((2000, 1, INT32_MAX, 24), "day"),
    ((2000, 1, INT32_MAX - 1, INT32_MAX), "day"),
    ((2000, 1, 1, INT32_MAX, 60), "hour"),
    ((2000, 1, 1, 0, INT32_MAX, 60), "minute"),
    ((2000, 1, 1, 0, 0, INT32_MAX, 1000000000), "second"),
    # The carry of seconds overflows the minute before anything reaches the hour.
    ((2000, 1, 1, 0, INT32_MAX, INT32_MAX), "minute"),
])
def test_carry_beyond_int32_raises_overflow_naming_the_field(args, field):
    with pytest.raises(OverflowError, match=rf"\b{field}\b"):
        DateTime(*args)


def test_failed_carry_on_shift_leaves_the_operand_unchanged():
    dt = DateTime(2000, 1, 1)
    dt.day = INT32_MAX
    dt.hour = 24
    with pytest.raises(OverflowError, match=r"\bday\b"):
        dt + TimeDelta()
    assert fields(dt) == (2000, 1, INT32_MAX, 24, 0, 0, 0)


@pytest.mark.parametrize("args, jd_utc", [
    ((2000, 1, 1, 12), 2451545.0),
    ((2000, 1, 1), 2451544.5),
    ((2000, 1, 32), 2451575.5),
    ((2000, 2, 1), 2451575.5),
    ((2000, 13, 1), 2451910.5),
    ((2001, 1, 1), 2451910.5),
    ((2000, 0, 1), 2451513.5),
    ((2000, 1, 1, -1), 2451544.4583333335),
    ((1582, 10, 4), 2299149.5),
    ((1582, 10, 15), 2299160.5),
    ((2016, 12, 31, 23, 59, 60), 2457754.5),
    ((2017, 1, 1), 2457754.5),
    ((-4713, 11, 24, 12), 0.0),
    ((1858, 11, 17), 2400000.5),
])
def test_julian_date_of_worked_dates(args, jd_utc):
    dt = DateTime(*args)
    assert dt.jd_utc == jd_utc
    assert dt.mjd_utc == jd_utc - 2400000.5


@pytest.mark.parametrize("odd, plain", [
    # Months 13, 14 are January, February of the next year; 0 down to -9 are
    # December down to March of the previous one.
    ((2000, 14, 1), (2001, 2, 1)),
    ((2000, -9, 1), (1999, 3, 1)),
    ((2000, -1, 30), (1999, 11, 30)),
    # Linear in day and time of day: out-of-range values count on from the
    # start of the month.
    ((2020, 2, 31), (2020, 3, 2)),
    ((2020, 3, 0), (2020, 2, 29)),
    ((2020, 1, 1, 0, 0, -15), (2019, 12, 31, 23, 59, 45)),
    ((2020, 1, 1, 0, -1), (2019, 12, 31, 23, 59)),
    ((2020, 1, 1, 0, 0, 0, -500000000), (2019, 12, 31, 23, 59, 59, 500000000)),
])
def test_fields_outside_their_ranges_designate_the_counted_instant(odd, plain):
    assert DateTime(*odd).jd_utc == DateTime(*plain).jd_utc


def test_mjd_is_the_julian_date_less_its_offset():
    dt = DateTime(2021, 6, 30, 13, 14, 15, 161718)
    assert dt.mjd_utc == dt.jd_utc - 2400000.5


def test_julian_date_matches_erfa_over_a_sweep():
    # eraCal2jd gives the 0h Julian date as the exact pair 2400000.5 + MJD;
    # the day fraction is formed here in the same order as the library's, so
    # both sums round once from the same terms and must agree exactly.
    rng = np.random.default_rng(20240101)
    n = 3000
    cols = [rng.integers(1, 10000, n), rng.integers(1, 13, n), rng.integers(1, 29, n),
            rng.integers(0, 24, n), rng.integers(0, 60, n), rng.integers(0, 60, n),
            rng.integers(0, 1000000000, n)]
    for y, mo, d, h, mi, s, ns in zip(*(c.tolist() for c in cols)):
        djm0, djm = erfa.cal2jd(y, mo, d)
        frac = (((ns / 1e9 + s) / 60 + mi) / 60 + h) / 24
        assert DateTime(y, mo, d, h, mi, s, ns).jd_utc == (djm0 + djm) + frac, (y, mo, d)


@pytest.mark.parametrize("year", [2**31 - 1, -(2**31)])
def test_julian_date_of_extreme_years_is_finite(year):
    # The century quotients are formed in 64 bits: year - 1 of January at
    # INT32_MIN must not wrap round.
    jan = DateTime(year, 1, 1).jd_utc
    mar = DateTime(year, 3, 1).jd_utc
    assert math.isfinite(jan) and math.isfinite(mar)
    assert 0 < mar - jan < 61
    assert math.copysign(1.0, jan) == math.copysign(1.0, year)
