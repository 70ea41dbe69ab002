"""linspace and arange: evenly spaced instants in UTC Julian date."""

import csv
import math
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pytest

import tellurix as tx
from tellurix import DateTime, DateTimeArray, TimeDelta

from conftest import CALL_INTERRUPTED

FIELDS = ("year", "month", "day", "hour", "minute", "second", "nanosecond")

LINSPACE_DOC = (
    "\n        Generate n evenly spaced DateTime objects between two specified DateTime points\n"
    "\n"
    "        :param dt1: The first DateTime\n"
    "        :param dt2: The second DateTime\n"
    "        :param n: The number of DateTime objects to generate\n"
    "        :return: A vector of DateTime objects\n"
    "        "
)
ARANGE_DOC = (
    "\n        Generate DateTime objects between two specified DateTime points with a specified step size.\n"
    "\n"
    "        :param dt1: The first DateTime\n"
    "        :param dt2: The second DateTime\n"
    "        :param step: The step size\n"
    "        :return: A vector of DateTime objects\n"
    "        "
)


def calendar(dt):
    return tuple(getattr(dt, f) for f in FIELDS)


def calendars(arr):
    return [calendar(d) for d in arr]


def midnight(y, m, d):
    return (y, m, d, 0, 0, 0, 0)


def with_jd(dt, jd):
    dt.jd_utc = jd
    return dt


# --- linspace ----------------------------------------------------------------

LINSPACE_CASES = {
    "quarter-days": (
        (2020, 1, 1), (2020, 1, 2), 5,
        [(2020, 1, 1, h, 0, 0, 0) for h in (0, 6, 12, 18)] + [midnight(2020, 1, 2)],
    ),
    "descending": (
        (2020, 1, 2), (2020, 1, 1), 3,
        [midnight(2020, 1, 2), (2020, 1, 1, 12, 0, 0, 0), midnight(2020, 1, 1)],
    ),
    # Sub-second fields carry the resolution of a Julian date near 2.46e6
    # (about 40 us) and the truncation of the time of day.
    "one-second": (
        (2020, 1, 1), (2020, 1, 1, 0, 0, 1), 3,
        [(2020, 1, 1, 0, 0, 0, ns) for ns in (0, 500017404, 999994575)],
    ),
    "same-instant": ((2020, 1, 1), (2020, 1, 1), 3, [midnight(2020, 1, 1)] * 3),
    "one-element": ((2020, 1, 1), (2020, 1, 2), 1, [midnight(2020, 1, 1)]),
    "one-element-descending": ((2020, 1, 2), (2020, 1, 1), 1, [midnight(2020, 1, 2)]),
    "two-elements": ((2020, 1, 1), (2020, 1, 2), 2, [midnight(2020, 1, 1), midnight(2020, 1, 2)]),
    "zero": ((2020, 1, 1), (2020, 1, 2), 0, []),
}


@pytest.mark.parametrize("start, end, n, expected", LINSPACE_CASES.values(), ids=LINSPACE_CASES.keys())
def test_linspace_worked_examples(start, end, n, expected):
    arr = tx.linspace(DateTime(*start), DateTime(*end), n)
    assert type(arr) is DateTimeArray
    assert len(arr) == n
    assert calendars(arr) == expected


@pytest.mark.parametrize(
    "start, end, n",
    [
        ((2020, 1, 1), (2020, 1, 2), 7),
        ((2020, 1, 2, 3, 4, 5, 6), (2019, 12, 30, 23, 59, 59, 999_999_999), 11),
        # Across the leap second at the end of 2016: spacing stays uniform in jd_utc.
        ((2016, 12, 31, 23, 59, 0), (2017, 1, 1, 0, 1, 0), 13),
        ((1995, 6, 1), (2023, 6, 1), 101),
    ],
)
def test_linspace_spaces_jd_utc_and_builds_with_jd_to_datetime(start, end, n):
    d1, d2 = DateTime(*start), DateTime(*end)
    a, b = d1.jd_utc, d2.jd_utc
    step = (b - a) / float(n - 1)
    jds = [float(i) * step + a for i in range(n)]
    arr = tx.linspace(d1, d2, n)
    assert calendars(arr) == [calendar(tx.jd_to_datetime(jd)) for jd in jds]
    assert arr.jd_utc() == [tx.jd_to_datetime(jd).jd_utc for jd in jds]


def test_linspace_same_instant_equals_jd_to_datetime():
    d = DateTime(2020, 3, 20, 3, 50, 7, 123_456_789)
    arr = tx.linspace(d, d, 3)
    ref = tx.jd_to_datetime(d.jd_utc)
    for got in arr:
        assert calendar(got) == calendar(ref)
        assert got.jd_tt == ref.jd_tt and got.gast == ref.gast


def test_linspace_reads_stored_julian_dates():
    # The arguments are not recomputed: assigned jd_utc values are the ends.
    d1 = with_jd(DateTime(1999, 1, 1), 2458849.5)  # 2020-01-01 00:00
    d2 = with_jd(DateTime(1999, 1, 1), 2458850.5)  # 2020-01-02 00:00
    assert calendars(tx.linspace(d1, d2, 3)) == [
        midnight(2020, 1, 1), (2020, 1, 1, 12, 0, 0, 0), midnight(2020, 1, 2)
    ]
    assert calendar(d1) == midnight(1999, 1, 1)


@pytest.mark.parametrize("n", [-1, -2, -(2**31)])
def test_linspace_negative_count_raises_value_error(n):
    with pytest.raises(ValueError):
        tx.linspace(DateTime(2020, 1, 1), DateTime(2020, 1, 2), n)


NAN, INF = math.nan, math.inf


# The error names linspace (not jd_to_datetime, which the caller did not
# call) and the first element whose Julian date is refused.
@pytest.mark.parametrize(
    "jd1, jd2, n, element",
    [
        (NAN, 2458850.5, 1, 0),
        (NAN, 2458850.5, 3, 0),
        (2458849.5, NAN, 2, 0),  # 0 * NaN + a
        (NAN, NAN, 5, 0),
        (INF, 2458850.5, 1, 0),
        (2458849.5, INF, 3, 0),  # 0 * inf + a
        (-INF, INF, 3, 0),
        (1e300, 2458850.5, 2, 0),
        (2458849.5, 1e12, 3, 2),  # element 1, 500001229424.75, is inside the range
    ],
)
def test_linspace_element_without_a_valid_date_raises_value_error_naming_it(jd1, jd2, n, element):
    d1 = with_jd(DateTime(2020, 1, 1), jd1)
    d2 = with_jd(DateTime(2020, 1, 2), jd2)
    with pytest.raises(ValueError, match=rf"^linspace: element {element} would have the Julian date ") as info:
        tx.linspace(d1, d2, n)
    assert str(info.value).endswith("must be a finite number from -780000000000 to 780000000000")


def test_linspace_one_element_ignores_the_second_end():
    # With a single element the spacing is never used, so dt2 does not matter.
    d2 = with_jd(DateTime(2020, 1, 2), NAN)
    assert calendars(tx.linspace(DateTime(2020, 1, 1), d2, 1)) == [midnight(2020, 1, 1)]


def test_linspace_one_element_is_the_instant_of_the_first_julian_date():
    # The element is jd_to_datetime(dt1.jd_utc): dt1's Julian date, whose
    # fields are what that date resolves (a double holds a Julian date of
    # today to about 40 microseconds), not dt1's own (README).
    d = DateTime(2024, 1, 1, 12, 30, 15, 123_456_789)
    (got,) = tx.linspace(d, d, 1)
    assert got.jd_utc == d.jd_utc
    assert calendar(got) == (2024, 1, 1, 12, 30, 15, 123_447_775) == calendar(tx.jd_to_datetime(d.jd_utc))


# --- arange ------------------------------------------------------------------

ARANGE_CASES = {
    "hours-end-excluded": (
        (2020, 1, 1), (2020, 1, 2), tx.hours(6),
        [(2020, 1, 1, h, 0, 0, 0) for h in (0, 6, 12, 18)],
    ),
    # A month is 31 days.
    "months": (
        (2020, 1, 1), (2021, 1, 1), tx.months(1),
        [midnight(2020, m, d) for m, d in [
            (1, 1), (2, 1), (3, 3), (4, 3), (5, 4), (6, 4), (7, 5), (8, 5), (9, 5), (10, 6), (11, 6),
        ]],
    ),
    # A year is 365.25 days.
    "years": (
        (2020, 1, 1), (2024, 1, 1), tx.years(1),
        [midnight(2020, 1, 1), (2020, 12, 31, 6, 0, 0, 0), (2021, 12, 31, 12, 0, 0, 0),
         (2022, 12, 31, 18, 0, 0, 0)],
    ),
    "days-descending": (
        (2020, 1, 10), (2020, 1, 1), tx.days(-1),
        [midnight(2020, 1, d) for d in range(10, 1, -1)],
    ),
    "shorter-than-a-step": ((2020, 1, 1), (2020, 1, 1, 12), tx.days(1), []),
    "same-instant": ((2020, 1, 1), (2020, 1, 1), tx.days(1), []),
    # The quotient -0.5 truncates to 0.
    "half-step-backwards": ((2020, 1, 1, 12), (2020, 1, 1), tx.days(1), []),
    "negative-half-step-forwards": ((2020, 1, 1), (2020, 1, 1, 12), tx.days(-1), []),
}


@pytest.mark.parametrize("start, end, step, expected", ARANGE_CASES.values(), ids=ARANGE_CASES.keys())
def test_arange_worked_examples(start, end, step, expected):
    arr = tx.arange(DateTime(*start), DateTime(*end), step)
    assert type(arr) is DateTimeArray
    assert calendars(arr) == expected


def test_arange_second_step_loses_the_last_element_to_rounding():
    # 3600 s over Julian dates near 2.46e6 gives a quotient just below 3600.
    arr = tx.arange(DateTime(2020, 1, 1), DateTime(2020, 1, 1, 1), tx.seconds(1))
    assert len(arr) == 3599
    assert calendar(arr[1]) == (2020, 1, 1, 0, 0, 0, 999994575)
    assert calendar(arr[3598]) == calendar(tx.jd_to_datetime(3598.0 * (1.0 / 86400.0) + arr.jd_utc()[0]))


@pytest.mark.parametrize(
    "start, end, step",
    [
        ((2020, 1, 1), (2020, 3, 1), tx.hours(7)),
        ((2020, 3, 1), (2019, 1, 1), TimeDelta(days=-3, hours=-5, nanoseconds=-17)),
        ((2016, 12, 31, 23, 0), (2017, 1, 1, 1, 0), tx.minutes(7)),
        ((1993, 1, 1), (2023, 1, 1), TimeDelta(years=1, months=1, days=1, seconds=1)),
    ],
)
def test_arange_spaces_by_total_seconds_and_builds_with_jd_to_datetime(start, end, step):
    d1, d2 = DateTime(*start), DateTime(*end)
    a, b = d1.jd_utc, d2.jd_utc
    s = step.total_seconds() / 86400.0
    count = math.trunc((b - a) / s)
    jds = [float(i) * s + a for i in range(count)]
    arr = tx.arange(d1, d2, step)
    assert len(arr) == count > 2
    assert calendars(arr) == [calendar(tx.jd_to_datetime(jd)) for jd in jds]


@pytest.mark.parametrize(
    "step, step_days",
    [
        # Each of these products overflows a signed 32-bit count of seconds.
        (tx.months(1000), 31000.0),
        (tx.days(25000), 25000.0),
        (tx.hours(600000), 25000.0),
        (tx.minutes(36_000_000), 25000.0),
    ],
)
def test_arange_step_is_not_wrapped_to_32_bits(step, step_days):
    d1, d2 = DateTime(1950, 1, 1), DateTime(2200, 1, 1)
    arr = tx.arange(d1, d2, step)
    assert len(arr) == math.trunc((d2.jd_utc - d1.jd_utc) / step_days) == int(91311 // step_days)
    jd = arr.jd_utc()
    assert jd[1] - jd[0] == step_days


@pytest.mark.parametrize(
    "forward, backward",
    [
        (tx.months(2**31 - 1), tx.months(-(2**31))),
        (tx.days(2**31 - 1), tx.days(-(2**31))),
        (tx.seconds(2**31 - 1), tx.seconds(-(2**31))),
        (tx.years(2**31 - 1), tx.years(-(2**31))),
    ],
)
def test_arange_extreme_step_longer_than_the_interval_is_empty(forward, backward):
    d1, d2 = DateTime(2020, 1, 1), DateTime(2020, 1, 2)
    assert len(tx.arange(d1, d2, forward)) == 0
    assert len(tx.arange(d2, d1, backward)) == 0


@pytest.mark.parametrize(
    "start, end, step",
    [
        ((2020, 1, 1), (2020, 1, 10), TimeDelta()),
        ((2020, 1, 1), (2020, 1, 1), TimeDelta()),
        ((2020, 1, 10), (2020, 1, 1), TimeDelta()),
        # Non-zero fields whose total is exactly zero.
        ((2020, 1, 1), (2020, 1, 10), TimeDelta(seconds=1, nanoseconds=-1_000_000_000)),
        # The step points away from dt2 by at least one whole step.
        ((2020, 1, 1), (2020, 1, 10), tx.days(-1)),
        ((2020, 1, 10), (2020, 1, 1), tx.days(1)),
        ((2020, 1, 2), (2020, 1, 1), tx.days(1)),
        # More steps than a signed 32-bit count holds.
        ((2020, 1, 1), (2030, 1, 1), tx.nanoseconds(1)),
        ((2020, 1, 1), (2020, 1, 1, 0, 0, 3), tx.nanoseconds(1)),
    ],
)
def test_arange_invalid_count_raises_value_error(start, end, step):
    with pytest.raises(ValueError):
        tx.arange(DateTime(*start), DateTime(*end), step)


@pytest.mark.parametrize(
    "jd1, jd2",
    [(NAN, 2458850.5), (2458849.5, NAN), (NAN, NAN), (2458849.5, INF), (-INF, 2458850.5), (INF, INF)],
)
def test_arange_without_finite_dates_raises_value_error(jd1, jd2):
    d1 = with_jd(DateTime(2020, 1, 1), jd1)
    d2 = with_jd(DateTime(2020, 1, 2), jd2)
    with pytest.raises(ValueError):
        tx.arange(d1, d2, tx.hours(1))


# A valid count whose steps run past the range of jd_to_datetime: the error
# names arange and the first element beyond it.
@pytest.mark.parametrize("jd1, jd2, step, message", [
    (7.8e11 - 1.5, 7.8e11 + 10, tx.days(1), "element 2 would have the Julian date 780000000000.5;"),
    (-7.8e11 + 0.5, -7.8e11 - 10, tx.days(-1), "element 1 would have the Julian date -780000000000.5;"),
])
def test_arange_element_beyond_the_dates_raises_value_error_naming_it(jd1, jd2, step, message):
    d1 = with_jd(DateTime(2020, 1, 1), jd1)
    d2 = with_jd(DateTime(2020, 1, 2), jd2)
    with pytest.raises(ValueError) as info:
        tx.arange(d1, d2, step)
    assert str(info.value).startswith("arange: " + message)


def test_generators_leave_their_arguments_unchanged():
    d1, d2, step = DateTime(2020, 1, 1), DateTime(2020, 1, 2), tx.hours(1)
    before = (calendar(d1), d1.jd_utc, calendar(d2), d2.jd_utc, step.hours)
    tx.linspace(d1, d2, 5)
    tx.arange(d1, d2, step)
    assert (calendar(d1), d1.jd_utc, calendar(d2), d2.jd_utc, step.hours) == before


# --- the Python face ---------------------------------------------------------


@pytest.mark.parametrize(
    "func, signature, doc",
    [
        (tx.linspace, "linspace(arg0: DateTime, arg1: DateTime, arg2: int) -> DateTimeArray", LINSPACE_DOC),
        (tx.arange, "arange(arg0: DateTime, arg1: DateTime, arg2: TimeDelta) -> DateTimeArray", ARANGE_DOC),
    ],
)
def test_docstrings(func, signature, doc):
    first_line, rest = func.__doc__.split("\n", 1)
    assert first_line == signature
    assert doc in rest
    assert rest.replace(doc, "").strip("\n") == ""


D1, D2 = DateTime(2020, 1, 1), DateTime(2020, 1, 2)


@pytest.mark.parametrize(
    "func, args, kwargs",
    [
        (tx.linspace, (D1, D2), {"n": 10}),
        (tx.linspace, (D1,), {"dt2": D2, "n": 10}),
        (tx.linspace, (D1, D2), {"arg2": 10}),
        (tx.linspace, (D1, D2, 10.0), {}),
        (tx.linspace, (D1, D2, 2**31), {}),
        (tx.linspace, (D1, D2, None), {}),
        (tx.linspace, (D1, None, 3), {}),
        (tx.linspace, (D1, 2458850.5, 3), {}),
        (tx.linspace, (D1, D2), {}),
        (tx.linspace, (D1, D2, 3, 4), {}),
        (tx.arange, (D1, D2), {"step": tx.hours(1)}),
        (tx.arange, (D1, D2, 3600), {}),
        (tx.arange, (D1, D2, None), {}),
        (tx.arange, (D1, D2), {}),
    ],
)
def test_wrong_arguments_raise_type_error(func, args, kwargs):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        func(*args, **kwargs)


def test_linspace_accepts_bool_count():
    # bool is an int, so True is a count of one.
    assert calendars(tx.linspace(D1, D2, True)) == [midnight(2020, 1, 1)]


# --- every element is the instant DateTime(*fields) makes ---------------------

# The generators update their elements several at once (one per SIMD lane);
# every derived value must have the bits of the one-instant update.  The
# matrices bring in the values Python cannot read directly: the nutation
# angles and mean obliquity (mod_to_tod, tod_to_teme) and t_tt (j2000_to_mod).
DERIVED = ("jd_utc", "jd_ut1", "jd_tai", "jd_tt", "mjd_utc", "mjd_ut1", "mjd_tai", "mjd_tt",
           "gmst", "gast", "px", "py", "tai_minus_utc", "ut1_minus_utc")
MATRICES = ("mod_to_tod", "tod_to_teme", "j2000_to_mod", "teme_to_gtod", "gtod_to_itrf")
DATA = Path(__file__).resolve().parents[1] / "data"


def linspace_jds(d1, d2, n):
    """The Julian dates of linspace(d1, d2, n), n >= 2."""
    a, b = d1.jd_utc, d2.jd_utc
    step = (b - a) / float(n - 1)
    return [float(i) * step + a for i in range(n)]


def arange_jds(d1, d2, step):
    """The Julian dates of arange(d1, d2, step)."""
    a, b = d1.jd_utc, d2.jd_utc
    s = step.total_seconds() / 86400.0
    return [float(i) * s + a for i in range(math.trunc((b - a) / s))]


def assert_each_element_is_its_own_instant(arr, jds):
    # The calendar fields are jd_to_datetime's of each Julian date, one at a
    # time; every derived value has the bits of DateTime(*fields).
    assert calendars(arr) == [calendar(tx.jd_to_datetime(jd)) for jd in jds]
    singles = DateTimeArray([DateTime(*calendar(d)) for d in arr])
    for name in DERIVED:
        got, want = np.array(getattr(arr, name)()), np.array(getattr(singles, name)())
        assert np.array_equal(got.view(np.int64), want.view(np.int64)), name
    for name in MATRICES:
        got, want = np.array(getattr(arr, name)()), np.array(getattr(singles, name)())
        assert np.array_equal(got.view(np.int64), want.view(np.int64)), name


def column(path, name):
    with open(path, newline="") as fh:
        return [float(row[name]) for row in csv.DictReader(fh)]


def around(jds, days, n):
    """n instants from jd - days to jd + days for each jd, one array, and
    their Julian dates."""
    arrays, all_jds = [], []
    for jd in jds:
        d1, d2 = tx.jd_to_datetime(jd - days), tx.jd_to_datetime(jd + days)
        arrays.append(tx.linspace(d1, d2, n))
        all_jds += linspace_jds(d1, d2, n)
    return DateTimeArray([d for arr in arrays for d in arr]), all_jds


def over(start, end, n):
    d1, d2 = DateTime(*start), DateTime(*end)
    return tx.linspace(d1, d2, n), linspace_jds(d1, d2, n)


def across_a_leap_second(n):
    start = DateTime(2016, 12, 31, 23, 59, 30)
    end = start + tx.seconds(n) + tx.nanoseconds(500_000_000)
    arr = tx.arange(start, end, tx.seconds(1))
    assert len(arr) == n
    return arr, arange_jds(start, end, tx.seconds(1))


STEP_JDS = column(DATA / "leap_seconds.csv", "step_jd")
EOP_MJDS = column(DATA / "eop_daily.csv", "mjd")

# n mod 4 = 0, 1, 2, 3, so that blocks of two and of four lanes both end in
# every kind of tail.
COUNTS = [40, 41, 42, 43]
ELEMENT_CASES = {
    # Two days around each step of TAI-UTC.
    "every-leap-second": lambda n: around(STEP_JDS, 1.0, n),
    # Both ends of the Earth-orientation table.
    "eop-table-ends": lambda n: around([EOP_MJDS[0] + 2400000.5, EOP_MJDS[-1] + 2400000.5], 3.0, n),
    # Before and after the tables.
    "1900-2100": lambda n: over((1900, 1, 1), (2100, 1, 1, 0, 0, 7), 25 * n),
    # Where the fundamental arguments pass 2^19 rad and their sines and
    # cosines come from the C library (|T| beyond about 62 centuries),
    # across J2000.
    "30000-bc-ad": lambda n: over((-30000, 1, 1), (30000, 1, 1), 25 * n),
    "12000-1000-bc": lambda n: over((-12000, 3, 1), (-1000, 1, 1), 25 * n),
    # Where GMST's polynomial passes 2^52 s and takes fmod.
    "300-million-years": lambda n: over((-300_000_000, 1, 1), (300_000_000, 1, 1), 25 * n),
    # arange, second by second across the 2017 leap second.
    "arange-2017-leap-second": across_a_leap_second,
}


@pytest.mark.parametrize("n", COUNTS)
@pytest.mark.parametrize("case", ELEMENT_CASES)
def test_generator_elements_are_each_its_own_instant(case, n):
    assert_each_element_is_its_own_instant(*ELEMENT_CASES[case](n))


def eop_rows_less_the_leap_second():
    """mjd -> (UT1-UTC of that day's row, UT1-UTC of the next day's row less
    the step of TAI-UTC at 0h of the next day), from the files in data/."""
    with open(DATA / "eop_daily.csv", newline="") as fh:
        ut1 = {int(r["mjd"]): float(r["ut1_minus_utc_s"]) for r in csv.DictReader(fh)}
    with open(DATA / "leap_seconds.csv", newline="") as fh:
        rows = [(float(r["step_jd"]) - 2400000.5, float(r["tai_minus_utc_s"])) for r in csv.DictReader(fh)]
    jump = {int(mjd): value - before for (mjd, value), (_, before) in zip(rows[1:], rows)}
    return {m: (ut1[m], ut1[m + 1] - jump.get(m + 1, 0.0)) for m in ut1 if m + 1 in ut1}


@pytest.mark.parametrize("n", COUNTS)
def test_linspace_ut1_minus_utc_across_every_leap_second_is_the_rows_less_the_step(n):
    # UT1-UTC of every element from the table's rows, the +1 s step of the
    # leap second taken out of the later row: what the interpolation must
    # give, worked out here from data/ (in the module's order of operations,
    # so exactly).  A step taken out one row early or late, or not at all,
    # is off by up to 1 s.
    rows = eop_rows_less_the_leap_second()
    arr, _ = around(STEP_JDS[1:], 1.0, n)  # the first step is the table's first day
    expected = []
    for mjd in arr.mjd_utc():
        day = math.floor(mjd)
        f = mjd - day
        u0, u1 = rows[day]
        expected.append((1 - f) * u0 + f * u1)
    assert arr.ut1_minus_utc() == expected


# --- interruption ------------------------------------------------------------

INTERRUPT_CHILD = CALL_INTERRUPTED + textwrap.dedent(
    """
    import time
    import tellurix as tx
    a, b = tx.DateTime(2020, 1, 1), tx.DateTime(2030, 1, 1)
    # Made once before it is timed: the first also touches fresh memory.
    tx.linspace(a, b, 3_000_000)
    start = time.process_time()
    tx.linspace(a, b, 3_000_000)
    whole = time.process_time() - start
    # Interrupted a quarter of the way through the same generation made again.
    start = time.process_time()
    interrupted = call_interrupted(lambda: tx.linspace(a, b, 3_000_000), whole / 4)
    elapsed = time.process_time() - start
    print("KeyboardInterrupt" if interrupted else "finished", elapsed / whole)
    # The interpreter is still usable after the abandoned generation.
    print(len(tx.linspace(a, b, 3)))
    """
)


@pytest.mark.skipif(sys.platform == "win32", reason="processor-time timers are POSIX")
def test_long_linspace_can_be_interrupted():
    # Three million elements take a second or more to build.  Interrupted a
    # quarter of the way through, the generation must end with
    # KeyboardInterrupt (checked every 4096 elements) long before it would
    # have finished: by half of its own uninterrupted processor time,
    # measured in the same child, so that a busy machine cannot break it.
    child = subprocess.run([sys.executable, "-c", INTERRUPT_CHILD], capture_output=True, text=True, timeout=300)
    assert child.returncode == 0, child.stderr
    word, fraction, count = child.stdout.split()
    assert word == "KeyboardInterrupt" and float(fraction) < 0.5 and count == "3", child.stdout
