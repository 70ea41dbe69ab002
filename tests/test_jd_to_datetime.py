"""jd_to_datetime: Julian date (UTC) to calendar fields, the inverse of the
Julian-date formula that every DateTime uses."""

import math

import numpy as np
import pytest

from tellurix import DateTime, jd_to_datetime

# The accepted domain: finite Julian dates whose calendar year, and every
# intermediate integer of the conversion, fits a signed 32-bit integer.
JD_MIN, JD_MAX = -780000000000.0, 780000000000.0
# One nanosecond, the resolution of the calendar fields, in days.
NS_DAY = 1e-9 / 86400.0
# First Julian date of the Gregorian calendar, 1582-10-15 0h.
GREGORIAN_START = 2299160.5


def fields(dt):
    return (dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.nanosecond)


def quot(a, b):
    """Integer quotient truncated toward zero, as in C."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def meeus_fields(x):
    """Calendar fields of the Julian date x by Meeus, Astronomical Algorithms
    (1998), ch. 7, with the time of day truncated to the nanosecond.  Valid as
    a reference for Gregorian dates only (x >= 2299160.5)."""
    z = int(math.floor(x + 0.5))
    alpha = int(math.floor((z - 1867216.25) / 36524.25))
    a = z + 1524 if z < 2299161 else z + alpha - quot(alpha, 4) + 1525
    k = int(math.floor((a - 122.1) / 365.25))
    d = int(math.floor(365.25 * k))
    e = int(math.floor((a - d) / 30.6001))
    day = int((a - d) - math.floor(30.6001 * e) + (x + 0.5 - z))
    month = e - 1 - 12 * quot(e, 14)
    year = k - 4715 - quot(month + 7, 10)
    s = math.fmod(x - math.floor(x) + 0.5, 1.0) * 86400
    hour = int(math.floor(s / 3600))
    s = s - 3600 * hour
    minute = int(math.floor(s / 60))
    s = s - 60 * minute
    second = int(s)
    return (year, month, day, hour, minute, second, int((s - second) * 1e9))


def near_day_boundaries(first, count):
    """Each civil-day boundary k + 0.5 and its two neighbouring doubles."""
    edges = np.arange(first, first + count, dtype=np.float64) + 0.5
    return np.concatenate([edges, np.nextafter(edges, -np.inf), np.nextafter(edges, np.inf)])


def whole_years(first_year, last_year):
    """Every quarter day from first_year-01-01 to last_year-12-31."""
    return np.arange(DateTime(first_year, 1, 1).jd_utc, DateTime(last_year, 12, 31).jd_utc, 0.25)


@pytest.mark.parametrize("jd, expected", [
    (2451545.0, (2000, 1, 1, 12, 0, 0, 0)),
    (2451544.5, (2000, 1, 1, 0, 0, 0, 0)),
    # Seconds and nanoseconds are truncated, not rounded.
    (2451545.0 + 1.0 / 86400.0, (2000, 1, 1, 12, 0, 0, 999994575)),
    (2451545.25, (2000, 1, 1, 18, 0, 0, 0)),
    # Proleptic Gregorian on both sides of the 1582 calendar reform.
    (GREGORIAN_START, (1582, 10, 15, 0, 0, 0, 0)),
    (2299159.5, (1582, 10, 14, 0, 0, 0, 0)),
    (2299149.5, (1582, 10, 4, 0, 0, 0, 0)),
    (0.0, (-4713, 11, 24, 12, 0, 0, 0)),
    (-0.5, (-4713, 11, 24, 0, 0, 0, 0)),
    (-1.0, (-4713, 11, 23, 12, 0, 0, 0)),
    (1721119.5, (0, 3, 1, 0, 0, 0, 0)),
    (1721059.5, (0, 1, 1, 0, 0, 0, 0)),
    (2457754.5, (2017, 1, 1, 0, 0, 0, 0)),
    (2400000.5, (1858, 11, 17, 0, 0, 0, 0)),
])
def test_worked_examples(jd, expected):
    dt = jd_to_datetime(jd)
    assert fields(dt) == expected
    assert dt.jd_utc == DateTime(*expected).jd_utc


@pytest.mark.parametrize("year", [-100, -200, -300, -500, -1900])
def test_negative_century_years_keep_the_formula_leap_day(year):
    # The Julian-date formula truncates its century quotients toward zero, so
    # a negative year divisible by 100 but not by 400 gets a 29 February, and
    # the next year's 28 February and 1 March share one Julian date; the
    # inverse returns the date the formula maps back to each day.
    leap_day = DateTime(year, 2, 29).jd_utc
    assert leap_day == DateTime(year, 3, 1).jd_utc - 1
    assert fields(jd_to_datetime(leap_day)) == (year, 2, 29, 0, 0, 0, 0)
    assert DateTime(year + 1, 2, 28).jd_utc == DateTime(year + 1, 3, 1).jd_utc
    for jd in (leap_day, DateTime(year + 1, 3, 1).jd_utc - 1, DateTime(year + 1, 3, 1).jd_utc):
        assert jd_to_datetime(jd).jd_utc == jd


@pytest.mark.parametrize("jd", [
    math.nan, math.inf, -math.inf,
    math.nextafter(JD_MAX, math.inf), math.nextafter(JD_MIN, -math.inf),
    1e300, -1e300,
])
def test_outside_the_accepted_range_raises_value_error(jd):
    with pytest.raises(ValueError, match=r"-780000000000\D+780000000000"):
        jd_to_datetime(jd)


@pytest.mark.parametrize("jd", [JD_MIN, JD_MAX])
def test_ends_of_the_accepted_range_are_converted(jd):
    dt = jd_to_datetime(jd)
    assert dt.jd_utc == jd
    assert (dt.hour, dt.minute, dt.second, dt.nanosecond) == (12, 0, 0, 0)


def round_trip_sweep():
    rng = np.random.default_rng(7)
    magnitudes = 10.0 ** rng.uniform(-4, math.log10(JD_MAX), 40000)
    return np.concatenate([
        np.where(rng.random(40000) < 0.5, -magnitudes, magnitudes),
        rng.uniform(-1e7, 1e7, 20000),
        rng.uniform(-2, 2, 5000),
        near_day_boundaries(-3000, 3000),
        near_day_boundaries(2451000, 2000),
        rng.uniform(GREGORIAN_START - 20, GREGORIAN_START + 20, 2000),
        *(whole_years(y - 1, y + 1) for y in (-100, -200, -300, -500)),
        rng.uniform(JD_MIN, JD_MIN + 1e6, 1000),
        rng.uniform(JD_MAX - 1e6, JD_MAX, 1000),
    ])


def test_round_trip_over_a_sweep():
    xs = round_trip_sweep()
    assert len(xs) >= 100000
    failures = []
    for x in xs.tolist():
        back = jd_to_datetime(x).jd_utc
        if abs(x) >= 64:
            # A nanosecond is finer than the spacing of doubles here, so the
            # stored date must come back to within one unit in the last place.
            tol = math.ulp(x)
        else:
            # Near zero the truncated nanosecond fields are coarser than x:
            # allow that nanosecond plus the rounding of a day fraction (< 1)
            # or of x itself.
            tol = NS_DAY + max(math.ulp(x), 2.0**-50)
        if not abs(back - x) <= tol:
            failures.append((x, back))
    assert failures == []


def test_days_follow_each_other_without_gaps_across_the_negative_centuries():
    # Consecutive noons map to consecutive Julian dates and never repeat a date.
    for year in (-100, -200, -300, -500):
        noons = whole_years(year - 1, year + 1)[2::4]
        dates = [fields(jd_to_datetime(x))[:3] for x in noons.tolist()]
        assert len(set(dates)) == len(dates)
        assert [DateTime(*d, 12).jd_utc for d in dates] == noons.tolist()


def test_gregorian_dates_match_the_meeus_algorithm():
    rng = np.random.default_rng(11)
    xs = np.concatenate([
        [GREGORIAN_START, 2451545.0 + 1.0 / 86400.0],
        rng.uniform(GREGORIAN_START, 2.6e6, 20000),
        10.0 ** rng.uniform(math.log10(GREGORIAN_START), math.log10(JD_MAX), 10000),
        near_day_boundaries(2299161, 3000),
        near_day_boundaries(2451000, 3000),
    ])
    xs = xs[xs >= GREGORIAN_START]
    mismatches = [(x, fields(jd_to_datetime(x)), meeus_fields(x)) for x in xs.tolist()
                  if fields(jd_to_datetime(x)) != meeus_fields(x)]
    assert mismatches == []
