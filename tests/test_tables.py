"""The built-in leap-second and Earth-orientation tables as seen from Python.

TAI-UTC and UT1-UTC are not attributes of DateTime; they are read through a
one-element DateTimeArray.
"""
import csv
import random
from pathlib import Path

import pytest

import tellurix
from tellurix import DateTime, DateTimeArray

DATA = Path(__file__).resolve().parents[1] / "data"


def read_table():
    """The daily rows the module is built from: mjd -> (ut1_minus_utc, px, py)."""
    with open(DATA / "eop_daily.csv", newline="") as fh:
        return {int(r["mjd"]): (float(r["ut1_minus_utc_s"]), float(r["px_arcsec"]), float(r["py_arcsec"]))
                for r in csv.DictReader(fh)}


TABLE = read_table()
MJD_FIRST, MJD_LAST = min(TABLE), max(TABLE)
assert MJD_FIRST == 41317  # 1972-01-01, the first day of UTC with whole leap seconds
assert sorted(TABLE) == list(range(MJD_FIRST, MJD_LAST + 1))


def tai_utc(dt):
    return DateTimeArray([dt]).tai_minus_utc()[0]


def ut1_utc(dt):
    return DateTimeArray([dt]).ut1_minus_utc()[0]


def eop_values(dt):
    return ut1_utc(dt), dt.px, dt.py


def day(mjd):
    return tellurix.jd_to_datetime(mjd + 2400000.5)


@pytest.fixture(scope="module")
def eop_rows():
    return TABLE


# TAI-UTC history from IERS Bulletin C: (UTC date of the step, TAI-UTC from then on).
LEAP_STEPS = [
    ((1972, 1, 1), 10), ((1972, 7, 1), 11), ((1973, 1, 1), 12), ((1974, 1, 1), 13),
    ((1975, 1, 1), 14), ((1976, 1, 1), 15), ((1977, 1, 1), 16), ((1978, 1, 1), 17),
    ((1979, 1, 1), 18), ((1980, 1, 1), 19), ((1981, 7, 1), 20), ((1982, 7, 1), 21),
    ((1983, 7, 1), 22), ((1985, 7, 1), 23), ((1988, 1, 1), 24), ((1990, 1, 1), 25),
    ((1991, 1, 1), 26), ((1992, 7, 1), 27), ((1993, 7, 1), 28), ((1994, 7, 1), 29),
    ((1996, 1, 1), 30), ((1997, 7, 1), 31), ((1999, 1, 1), 32), ((2006, 1, 1), 33),
    ((2009, 1, 1), 34), ((2012, 7, 1), 35), ((2015, 7, 1), 36), ((2017, 1, 1), 37),
]
# The steps inside the Earth-orientation table, where UT1-UTC jumps by +1 s:
# all but the first, on the table's first day.
STEPS_IN_EOP = [date for date, _ in LEAP_STEPS[1:]]
assert len(STEPS_IN_EOP) == 27


# --- TAI-UTC ----------------------------------------------------------------

@pytest.mark.parametrize("k", range(len(LEAP_STEPS)))
def test_tai_minus_utc_applies_from_the_step_instant_inclusive(k):
    # A leap second takes effect at 0h UTC of its step day (IERS Bulletin C):
    # the new value holds at exactly 0h, the old one up to the second before.
    (y, m, d), value = LEAP_STEPS[k]
    before = LEAP_STEPS[k - 1][1] if k else 10  # before 1972 the first row's 10 s holds
    assert tai_utc(DateTime(y, m, d)) == value
    assert tai_utc(DateTime(y, m, d, 0, 0, 0, 1)) == value
    assert tai_utc(DateTime(y, m, d - 1, 23, 59, 59)) == before
    assert tai_utc(DateTime(y, m, d - 1, 23, 59, 59, 999_000_000)) == before


@pytest.mark.parametrize("fields, expected", [
    # The leap second applies at 0h of its day: 37 s at 2017-01-01T00:00:00
    # and 27 s at 1992-07-01T00:00:00, not the old value.
    ((2017, 1, 1), 37),
    ((2016, 12, 31, 23, 59, 59), 36),
    ((2017, 1, 1, 0, 0, 1), 37),
    ((1992, 7, 1), 27),
    ((1972, 1, 1, 0, 0, 1), 10),
    ((2016, 6, 1), 36),
    ((2030, 1, 1), 37),
    ((9999, 12, 31), 37),
    # Before the first step there is no row: the first row's 10 s holds.
    ((1972, 1, 1), 10),
    ((1971, 12, 31, 23, 59, 59), 10),
    ((1960, 1, 1), 10),
    ((-4712, 1, 1), 10),
])
def test_tai_minus_utc_values(fields, expected):
    assert tai_utc(DateTime(*fields)) == expected


# --- UT1-UTC and pole coordinates ------------------------------------------

@pytest.mark.parametrize("mjd, ut1, px, py", [
    (48743, -0.438771, -0.13307, 0.23007),
    (48744, -0.441294, -0.135, 0.23234),
    (48803, -0.555722, -0.14332, 0.37694),
    (48804, 0.443037, -0.14223, 0.3794),
    (51544, 0.355478, 0.0433, 0.37787),
    (51545, 0.354601, 0.04354, 0.37764),
    (57753, -0.40776, 0.0814, 0.26309),
    (57754, 0.591282, 0.0805, 0.26315),
    (60277, 0.010367, 0.23145, 0.22727),
    (60278, 0.010983, 0.22899, 0.22597),
])
def test_reference_rows_of_the_built_in_table(mjd, ut1, px, py):
    dt = day(mjd)
    assert dt.mjd_utc == mjd
    assert eop_values(dt) == (ut1, px, py)


def test_every_day_at_0h_is_that_days_row(eop_rows):
    days = tellurix.linspace(day(MJD_FIRST), day(MJD_LAST), MJD_LAST - MJD_FIRST + 1)
    mjd = days.mjd_utc()
    assert mjd == [float(m) for m in range(MJD_FIRST, MJD_LAST + 1)]
    assert list(zip(days.ut1_minus_utc(), days.px(), days.py())) == [eop_rows[m] for m in range(MJD_FIRST, MJD_LAST + 1)]


def step_after(mjd):
    """Change of TAI-UTC (s) from 0h of day mjd to 0h of the next day."""
    return tai_utc(tellurix.jd_to_datetime(mjd + 2400001.5)) - tai_utc(tellurix.jd_to_datetime(mjd + 2400000.5))


def test_every_day_at_noon_interpolates_with_the_leap_second_removed(eop_rows):
    # At noon f = 0.5 exactly; the +1 s step of UT1-UTC at a leap second is
    # taken out of the next row before interpolating, so UT1 is continuous.
    noons = tellurix.linspace(day(MJD_FIRST + 0.5), day(MJD_LAST - 0.5), MJD_LAST - MJD_FIRST)
    leap_mjds = {int(DateTime(*d).mjd_utc) for d in STEPS_IN_EOP}
    expected = []
    for mjd in range(MJD_FIRST, MJD_LAST):
        (u0, x0, y0), (u1, x1, y1) = eop_rows[mjd], eop_rows[mjd + 1]
        jump = 1.0 if mjd + 1 in leap_mjds else 0.0
        expected.append(((1 - 0.5) * u0 + 0.5 * (u1 - jump),
                         (1 - 0.5) * x0 + 0.5 * x1,
                         (1 - 0.5) * y0 + 0.5 * y1))
    assert list(zip(noons.ut1_minus_utc(), noons.px(), noons.py())) == expected


@pytest.mark.parametrize("date", STEPS_IN_EOP)
def test_ut1_is_continuous_across_every_leap_second(date, eop_rows):
    step = DateTime(*date)
    mjd = int(step.mjd_utc)
    before, on = eop_rows[mjd - 1][0], eop_rows[mjd][0]
    assert step_after(mjd - 1) == 1.0
    assert on - before == pytest.approx(1.0, abs=0.01)  # the jump is in the table
    # (UT1-UTC over the last day before the step, from that day's row towards
    # the next row less the leap second: the noon test above, and
    # test_linspace_ut1_minus_utc_across_every_leap_second_is_the_rows_less_the_step
    # in tests/test_generators.py at 40 instants a day.)
    # UT1-TAI is continuous across the step: one second of UTC before the
    # step day is two SI seconds (23:59:60 intervenes), and both TAI-UTC and
    # UT1-UTC jump by 1 s.  UT1-TAI drifts by a few ms per day, ~1e-7 s here.
    last = DateTime(date[0], date[1], date[2] - 1, 23, 59, 59)
    a = ut1_utc(last) - tai_utc(last)
    b = ut1_utc(step) - tai_utc(step)
    assert abs(a - b) < 1e-6


@pytest.mark.parametrize("fields, expected", [
    # Half-way through the last day before the 1992-07-01 leap second the
    # 1 s step is removed before interpolating: UT1-UTC is -0.5563425 s, not
    # the plain mean of the two rows, -0.0563425 s.  Expected values follow
    # the order of operations (1 - f) a + f b, so they are exact.
    ((1992, 6, 30, 12), (0.5 * -0.555722 + 0.5 * (0.443037 - 1.0),
                         0.5 * -0.14332 + 0.5 * -0.14223, 0.5 * 0.37694 + 0.5 * 0.3794)),
    ((1992, 7, 1), (0.443037, -0.14223, 0.3794)),
    ((2000, 1, 1, 6), (0.35525875, 0.043359999999999996, 0.3778125)),
    ((2000, 1, 1, 12), (0.3550395, 0.5 * 0.0433 + 0.5 * 0.04354, 0.5 * 0.37787 + 0.5 * 0.37764)),
    ((2023, 11, 29, 12), (0.5 * 0.010367 + 0.5 * 0.010983, 0.5 * 0.23145 + 0.5 * 0.22899,
                          0.5 * 0.22727 + 0.5 * 0.22597)),
    ((2023, 11, 30), (0.010983, 0.22899, 0.22597)),
])
def test_interpolated_values(fields, expected):
    assert eop_values(DateTime(*fields)) == expected


FIRST_ROW, LAST_ROW = TABLE[MJD_FIRST], TABLE[MJD_LAST]


@pytest.mark.parametrize("fields, expected", [
    # Outside the table the nearest end row holds; nothing is extrapolated
    # and no row outside the table is read.
    ((1971, 12, 31, 23, 59, 59), FIRST_ROW),
    ((1971, 12, 31, 12), FIRST_ROW),
    ((1962, 6, 15), FIRST_ROW),
    ((1900, 1, 1), FIRST_ROW),
    ((-4712, 1, 1, 12), FIRST_ROW),
    (("last", 0, 0, 1), LAST_ROW),
    (("last", 12), LAST_ROW),
    (("last", 24 * 40), LAST_ROW),
    ((2100, 7, 1), LAST_ROW),
    ((99999, 1, 1), LAST_ROW),
])
def test_outside_the_table_the_nearest_end_row_holds(fields, expected):
    if fields[0] == "last":
        last = day(MJD_LAST)
        fields = (last.year, last.month, last.day) + fields[1:]
    assert eop_values(DateTime(*fields)) == expected


def test_now_reads_the_table():
    # The clock's instant has the Earth-orientation values and TAI-UTC of
    # the same instant made from its fields, whatever the date.
    dt = tellurix.now()
    same = DateTime(dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second, dt.nanosecond)
    assert dt.mjd_utc == same.mjd_utc
    assert eop_values(dt) == eop_values(same)
    assert tai_utc(dt) == tai_utc(same) == 37


# --- The sources: IERS 20 C04 and Bulletin A -------------------------------
# Read here on their own (after the formats of their ReadMe files), not with
# the tool that made the table.

def c04_rows(path):
    """mjd -> (ut1_minus_utc, px, py) of the IERS 20 C04 series."""
    rows = {}
    with open(path) as fh:
        for line in fh:
            if line.strip() and not line.startswith("#"):
                f = line.split()
                rows[int(float(f[4]))] = (float(f[7]), float(f[5]), float(f[6]))
    return rows


def bulletin_a_rows(path):
    """mjd -> (ut1_minus_utc, px, py, predicted) of IERS Bulletin A, finals2000A."""
    rows = {}
    with open(path) as fh:
        for line in fh:
            if line[16] in "IP":
                rows[int(float(line[7:15]))] = (float(line[58:68]), float(line[18:27]), float(line[37:46]),
                                                "P" in (line[16], line[57]))
    return rows


@pytest.fixture(scope="module")
def sources(iers_data):
    return c04_rows(iers_data.IERS_B_FILE), bulletin_a_rows(iers_data.IERS_A_FILE)


def test_random_observed_days_are_the_c04_rows(sources):
    # Days of 1972-1992 and of 2024 to the last C04 day, at 0h UTC: no row
    # there is pinned, so each is exactly the published C04 row.
    c04, _ = sources
    last_c04 = max(c04)
    assert last_c04 < MJD_LAST
    rng = random.Random(12)
    mjds = rng.sample(range(MJD_FIRST, 48743), 200) + rng.sample(range(60310, last_c04 + 1), 200)
    days = DateTimeArray([day(m) for m in mjds])
    assert list(zip(days.ut1_minus_utc(), days.px(), days.py())) == [c04[m] for m in mjds]


def test_days_after_c04_are_the_bulletin_a_rows(sources):
    # Every day after the last C04 day: Bulletin A's rapid values, then its
    # predictions, up to the table's last day.
    c04, bulletin_a = sources
    mjds = list(range(max(c04) + 1, MJD_LAST + 1))
    assert MJD_LAST == max(bulletin_a)
    predicted = [m for m in mjds if bulletin_a[m][3]]
    assert predicted == list(range(predicted[0], MJD_LAST + 1)) and len(predicted) > 300
    days = DateTimeArray([day(m) for m in mjds])
    assert list(zip(days.ut1_minus_utc(), days.px(), days.py())) == [bulletin_a[m][:3] for m in mjds]
