"""tellurix_np, the NumPy face: every value it returns is that of
tellurix.DateTime for the same calendar fields, bit for bit; the instants
of two-part Julian dates and datetime64 values are the nearest nanosecond,
checked with exact integer arithmetic; velocities carry the Earth's
rotation; bad input raises a clear error."""
import ast
import csv
import math
import pathlib
import re
import struct
import threading
from fractions import Fraction

import numpy as np
import pytest

import tellurix
import tellurix_np as tn

ROOT = pathlib.Path(__file__).resolve().parent.parent
NS_PER_DAY = 86400 * 10**9
FIELDS = ("year", "month", "day", "hour", "minute", "second", "nanosecond")
# The derived values DateTime shows as attributes.
ATTRIBUTES = ("jd_utc", "jd_ut1", "jd_tai", "jd_tt", "mjd_utc", "mjd_ut1", "mjd_tai", "mjd_tt",
              "gmst", "gast", "px", "py")
QUANTITIES = ATTRIBUTES[:8] + ("t_tt", "gmst", "gast", "dpsi", "deps", "mean_obliquity", "px", "py",
                               "tai_minus_utc", "ut1_minus_utc") + FIELDS
# The DateTime methods, by the frames they map between.
METHODS = {("gtod", "itrf"): "gtod_to_itrf", ("teme", "gtod"): "teme_to_gtod",
           ("tod", "teme"): "tod_to_teme", ("mod", "tod"): "mod_to_tod",
           ("j2000", "mod"): "j2000_to_mod", ("itrf", "j2000"): "itrf_to_j2000"}
FRAMES = ("itrf", "gtod", "teme", "tod", "mod", "j2000")


def bits(x):
    """The bits of float64 values, so that -0.0 != 0.0 and NaN == NaN."""
    return np.ascontiguousarray(x, dtype=np.float64).view(np.int64)


def table_ends():
    with open(ROOT / "data" / "eop_daily.csv") as fh:
        mjds = [int(row["mjd"]) for row in csv.DictReader(fh)]
    return mjds[0] + 2400000.5, mjds[-1] + 2400000.5


def leap_second_dates():
    with open(ROOT / "data" / "leap_seconds.csv") as fh:
        return [float(row["step_jd"]) for row in csv.DictReader(fh)]


@pytest.fixture(scope="module")
def sweep():
    """UTC Julian dates over the whole domain: years -200,000 to +200,000,
    around every leap second and both ends of the Earth-orientation table,
    far dates on the library's sine path (beyond some 62 centuries) and on
    GMST's fmod path, and the ends of the domain.  403 dates: every lane
    position of the batched pipeline."""
    rng = np.random.default_rng(20261216)
    jd = [2451545.0 + rng.uniform(-1.0, 1.0, 200) * 200000 * 365.25]
    for step in leap_second_dates():
        jd.append(step + np.array([-1.0, -1 / 86400, 0.0, 1 / 86400, 0.5]))
    for end in table_ends():
        jd.append(end + np.array([-2.0, -0.25, 0.0, 0.25, 2.0]))
    jd.append(2451545.0 + np.array([-3.1e6, 2.5e6, -4e10, 6e10, -7.8e11 + 2451545.0, 7.8e11 - 2451545.0]))
    jd = np.concatenate(jd)
    return jd[:403]


def datetime_of(q, i):
    return tellurix.DateTime(*(int(q[f].flat[i]) for f in FIELDS))


def mod_to_tod_of(eps, dpsi, deps):
    """R1(-eps - deps) R3(-dpsi) R1(eps) with each coefficient summed in the
    order of its terms, as the library forms a product of 3x3 matrices."""
    def r1(a):
        c, s = math.cos(a), math.sin(a)
        return [[1.0, 0.0, 0.0], [0.0, c, s], [0.0, -s, c]]

    def r3(a):
        c, s = math.cos(a), math.sin(a)
        return [[c, s, 0.0], [-s, c, 0.0], [0.0, 0.0, 1.0]]

    def mul(a, b):
        return [[(a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j] for j in range(3)] for i in range(3)]

    return np.array(mul(mul(r1(-eps - deps), r3(-dpsi)), r1(eps)))


def check_derive_against_datetime(q):
    """Every output of derive against the DateTime of the same fields."""
    n = q.jd_utc.size
    dts = [datetime_of(q, i) for i in range(n)]
    for name in ATTRIBUTES:
        assert np.array_equal(bits(q[name].ravel()), bits([getattr(dt, name) for dt in dts])), name
    arr = tellurix.DateTimeArray(dts)
    for name in ("tai_minus_utc", "ut1_minus_utc"):
        assert np.array_equal(bits(q[name].ravel()), bits(getattr(arr, name)())), name
    for i, dt in enumerate(dts):
        jd_tt, t_tt, eps = q.jd_tt.flat[i], q.t_tt.flat[i], q.mean_obliquity.flat[i]
        dpsi, deps = q.dpsi.flat[i], q.deps.flat[i]
        # t_tt and the IAU 1980 mean obliquity from their own formulas,
        # which IEEE arithmetic gives to the same bits here.
        assert bits(t_tt) == bits((jd_tt - 2451545.0) / 36525)
        t = t_tt
        assert bits(eps) == bits(((0.40909280420293637 - 0.00022696552481142927 * t)
                                  - 2.8604007185462624e-09 * (t * t)) + 8.789672038515888e-09 * (t * t * t))
        # dpsi through tod_to_teme = R3(dpsi cos(eps)), whose element (0, 1)
        # is one sine of it; deps through the whole of mod_to_tod.
        assert bits(math.sin(dpsi * math.cos(eps))) == bits(dt.tod_to_teme()[0, 1]), i
        assert np.array_equal(bits(mod_to_tod_of(eps, dpsi, deps)), bits(dt.mod_to_tod())), i


def test_derive_gives_the_bits_of_datetime_over_the_whole_domain(sweep):
    q = tn.derive(sweep)
    check_derive_against_datetime(q)
    # Julian dates alone are the instants jd_to_datetime makes.
    for i, x in enumerate(sweep):
        dt = tellurix.jd_to_datetime(float(x))
        assert tuple(int(q[f][i]) for f in FIELDS) == tuple(getattr(dt, f) for f in FIELDS), x
        assert bits(q.jd_utc[i]) == bits(dt.jd_utc)


def test_matrices_give_the_bits_of_datetime(sweep):
    jd = sweep[::3]
    dts = [tellurix.jd_to_datetime(float(x)) for x in jd]
    for (frm, to), method in METHODS.items():
        got = tn.matrix(frm, to, jd)
        assert got.shape == (jd.size, 3, 3) and got.flags.c_contiguous
        want = np.array([getattr(dt, method)() for dt in dts])
        assert np.array_equal(bits(got), bits(want)), method
        # The way back is the exact transpose.
        assert np.array_equal(bits(tn.matrix(to, frm, jd)), bits(want.swapaxes(-1, -2))), method


def test_longer_stretches_are_the_chain_products(sweep):
    jd = sweep[::7]
    steps = [tn.matrix(FRAMES[k + 1], FRAMES[k], jd) for k in range(5)]   # frame k+1 -> k
    for a in range(6):
        for b in range(6):
            m = tn.matrix(FRAMES[a], FRAMES[b], jd)
            if a == b:
                assert np.array_equal(m, np.broadcast_to(np.eye(3), m.shape))
                continue
            lo, hi = min(a, b), max(a, b)
            want = steps[lo]
            for k in range(lo + 1, hi):
                want = want @ steps[k]
            if a < b:
                want = want.swapaxes(-1, -2)
            # The same products, perhaps summed in another order by NumPy.
            np.testing.assert_allclose(m, want, rtol=0, atol=1e-15)
            assert np.array_equal(bits(m), bits(tn.matrix(FRAMES[b], FRAMES[a], jd).swapaxes(-1, -2)))


# ---- Instants exactly to the nanosecond -----------------------------------

def day_and_ns_of_fields(q, i):
    """The Julian day number of the civil day and the nanosecond of that
    day that the calendar fields stand for, by the calendar formula of the
    DateTime record (the quotients truncated toward zero), in integers."""
    y, m, d, h, mi, s, ns = (int(q[f].flat[i]) for f in FIELDS)
    if m <= 2:
        y, m = y - 1, m + 12

    def quotient(a, b):
        return abs(a) // b * (1 if a >= 0 else -1)

    b = quotient(y, 400) - quotient(y, 100)
    day_number = math.floor(30.6001 * (m + 1)) + math.floor(365.25 * y) + b + 1720997 + d
    return day_number, ((h * 60 + mi) * 60 + s) * 10**9 + ns


def nearest_ns_day_and_ns(exact_jd):
    """The civil day and its nanosecond of the nanosecond nearest an exact
    Julian date (halfway to even, as Python rounds a Fraction)."""
    total = round((exact_jd + Fraction(1, 2)) * NS_PER_DAY)
    return total // NS_PER_DAY, total % NS_PER_DAY


TIE = 2.0**-17   # 86400e9 * 2**-17 = 659179687.5 ns exactly: a halfway case
TWO_PART = [
    (2451545.0, 0.0), (2451545.0, 0.1), (2451544.5, 0.5 + 1e-9), (2400000.5, 60310.123456789012),
    (2460295.5, 0.99999999999999989), (2460295.0, -0.25), (0.0, 2451545.0 + 1 / 3), (-0.5, 1e-300),
    (2451545.0, TIE), (2451545.0, 3 * TIE), (2451545.0 + TIE, 5e-324), (2451545.0 + TIE, -5e-324),
    (2451545.0 + TIE, 2.0**-130), (2451545.0 + TIE, -(2.0**-130)), (2451545.0, -TIE),
    (1e11, 0.123456789), (-7.8e11, 0.0), (7.8e11 - 0.5, 0.5), (2441317.5, -1 / 86400 / 2),
]


def test_two_part_julian_dates_give_the_nearest_nanosecond():
    rng = np.random.default_rng(1)
    jd1 = np.concatenate([[a for a, _ in TWO_PART], np.floor(rng.uniform(-1e8, 1e8, 300)) + 0.5])
    jd2 = np.concatenate([[b for _, b in TWO_PART], rng.uniform(-2.0, 2.0, 300)])
    q = tn.derive(jd1, jd2)
    for i, (a, b) in enumerate(zip(jd1, jd2)):
        assert day_and_ns_of_fields(q, i) == nearest_ns_day_and_ns(Fraction(a) + Fraction(b)), (a, b)
    check_derive_against_datetime(q)


def test_a_two_part_date_may_differ_from_the_one_double_date_by_a_nanosecond():
    jd = 2451545.0 + 1 / 86400          # seconds truncated alone: 12:00:00.999994575
    assert tn.derive(jd).nanosecond == 999994575
    assert tn.derive(jd, 0.0).nanosecond == 999994576


NS_PER = {"h": 3600 * 10**9, "m": 60 * 10**9, "s": 10**9, "ms": 10**6, "us": 10**3, "ns": 1}


@pytest.mark.parametrize("unit, values", [
    ("Y", [-100000, -1, 0, 54, 2000]), ("M", [-12001, -1, 0, 647, 10**6]), ("W", [-10**6, 0, 2817]),
    ("D", [-10**9, -719528, -1, 0, 19723, 10**9]), ("h", [-10**10, -1, 0, 473352]),
    ("m", [-1, 28401135]), ("s", [-(2**55), -1, 0, 1703980800, 2**55]),
    ("ms", [-1, 1703980800123]), ("us", [-1, 1703980800123456, -(2**63) + 1]),
    ("ns", [-(2**63) + 1, -1, 0, 1703980800123456789, 2**63 - 1]),
    ("ps", [-1, 499, 500, 1500, 2500, 10**15 + 501]), ("fs", [-1, 500000, 1500000, -2500000]),
    ("as", [-1, 500000000, 2**63 - 1]), ("15s", [-1, 113598720]), ("7D", [-1, 2817]),
])
def test_datetime64_is_converted_exactly(unit, values):
    a = np.array(values, dtype="int64").view(f"M8[{unit}]")
    q = tn.derive(a)
    base, multiple = np.datetime_data(a.dtype)
    for i, v in enumerate(values):
        count = v * multiple
        if base in ("Y", "M", "W", "D"):
            # NumPy's own calendar, for the day of a count of years or months.
            days = int(np.array([v], dtype=f"M8[{unit}]").astype("M8[D]").astype("int64")[0])
            ns = days * NS_PER_DAY
        elif base in NS_PER:
            ns = count * NS_PER[base]
        else:
            ns = round(Fraction(count, {"ps": 10**3, "fs": 10**6, "as": 10**9}[base]))
        want = nearest_ns_day_and_ns(Fraction(2440587) + Fraction(1, 2) + Fraction(ns, NS_PER_DAY))
        assert day_and_ns_of_fields(q, i) == want, (unit, v)
    check_derive_against_datetime(q)


def test_datetime64_and_julian_dates_name_the_same_instants():
    t = np.array(["2016-12-31T23:59:59", "2017-01-01T00:00:00", "2024-02-29T12:30:00.5"], dtype="M8[ns]")
    q = tn.derive(t)
    assert [str(tellurix.DateTime(*(int(q[f][i]) for f in FIELDS))) for i in range(3)] == [
        "2016-12-31 23:59:59.0", "2017-1-1 0:0:0.0", "2024-2-29 12:30:0.500000000"]
    assert list(q.tai_minus_utc) == [36.0, 37.0, 37.0]   # the new value from 0h of the step day


# ---- Shapes -----------------------------------------------------------------

@pytest.mark.parametrize("make", [
    lambda jd: jd[0],                                   # 0-d
    lambda jd: jd[:0],                                  # empty
    lambda jd: jd[:9], lambda jd: jd[:10], lambda jd: jd[:11], lambda jd: jd[:12],   # n mod 4 = 1, 2, 3, 0
    lambda jd: jd[:12].reshape(3, 4),                   # 2-d
    lambda jd: jd[:24].reshape(4, 6)[:, ::2],           # not contiguous
    lambda jd: jd[:10].astype(">f8"),                   # byte-swapped
    lambda jd: list(jd[:5]),                            # a list
], ids=["0-d", "empty", "n=9", "n=10", "n=11", "n=12", "2-d", "strided", "big-endian", "list"])
def test_any_shape_and_layout(sweep, make):
    t = make(sweep)
    want_shape = np.shape(t)
    flat = np.asarray(t, dtype=np.float64).ravel()
    whole = tn.derive(flat)
    q = tn.derive(t)
    for name in QUANTITIES:
        assert q[name].shape == want_shape, name
        assert np.array_equal(q[name].ravel(), whole[name]), name
    assert q.year.dtype == np.int32 and q.gast.dtype == np.float64
    m = tn.matrix("itrf", "j2000", t)
    assert m.shape == want_shape + (3, 3)
    assert np.array_equal(bits(m.reshape(-1, 3, 3)), bits(tn.matrix("itrf", "j2000", flat)))
    r = tn.transform(np.ones(want_shape + (3,)), "teme", "itrf", t)
    assert r.shape == want_shape + (3,)


def test_two_part_dates_and_vectors_broadcast():
    jd = np.array([2460000.5, 2460001.5, 2460002.5])
    fr = np.array([[0.0], [0.25]])
    q = tn.derive(jd, fr)
    assert q.jd_utc.shape == (2, 3)
    assert np.array_equal(q.jd_utc, tn.derive(jd + fr).jd_utc)
    # One instant, many positions; many instants, one position: each the
    # rotation of its own instant.
    r = np.arange(12.0).reshape(4, 3)
    one = tn.transform(r, "teme", "itrf", jd[0])
    assert np.array_equal(one, tn.transform(r, "teme", "itrf", np.full(4, jd[0])))
    many = tn.transform(r[0], "j2000", "itrf", jd, fr)
    assert many.shape == (2, 3, 3)
    assert np.array_equal(many, tn.transform(np.broadcast_to(r[0], (2, 3, 3)), "j2000", "itrf",
                                             *np.broadcast_arrays(jd, fr)))
    r2, v2 = tn.transform(r[:, None, :], "itrf", "teme", jd, v=np.ones(3))
    assert r2.shape == v2.shape == (4, 3, 3)


def test_positions_are_rotated_by_the_matrix():
    jd = np.linspace(2459000.5, 2461000.5, 17)
    r = np.random.default_rng(3).normal(size=(17, 3)) * 7000
    for frm, to in [("teme", "itrf"), ("j2000", "itrf"), ("itrf", "j2000"), ("tod", "mod"), ("gtod", "gtod")]:
        m = tn.matrix(frm, to, jd)
        want = (m[:, :, 0] * r[:, None, 0] + m[:, :, 1] * r[:, None, 1]) + m[:, :, 2] * r[:, None, 2]
        assert np.array_equal(tn.transform(r, frm, to, jd), want), (frm, to)


def test_inputs_are_not_changed():
    r = np.random.default_rng(4).normal(size=(5, 3))
    v = np.random.default_rng(5).normal(size=(5, 3))
    jd = np.linspace(2460000.5, 2460001.5, 5)
    for a in (r, v, jd):
        a.flags.writeable = False
    copies = [a.copy() for a in (r, v, jd)]
    out_r, out_v = tn.transform(r, "teme", "itrf", jd, v=v)
    assert all(np.array_equal(a, c) for a, c in zip((r, v, jd), copies))
    assert out_r is not r and out_v is not v and out_r.flags.writeable


# ---- Velocities ----------------------------------------------------------

LEO_TEME = (np.array([6778.137, 0.0, 0.0]), np.array([0.0, 4.35, 6.32]))   # km, km/s


@pytest.mark.parametrize("frm, to", [("teme", "itrf"), ("j2000", "itrf"), ("teme", "gtod"),
                                     ("itrf", "teme"), ("gtod", "j2000"), ("teme", "j2000")])
def test_velocities_are_the_derivative_of_the_rotated_position(frm, to):
    # v_to = M v_from + (dM/dt) r_from, with dM/dt from the matrices 20 s on
    # either side: shorter steps drown in the 40 us resolution of the
    # one-double Julian dates inside the pipeline (2.9e-9 rad of Earth
    # rotation, 2 cm at this radius); the central difference itself is off
    # by (omega h)^2 / 6 of 0.49 km/s, 0.2 mm/s.
    jd = np.array([2451545.0, 2458849.5, 2460295.75, 2461300.5])
    r = np.array([LEO_TEME[0], [0.0, -6778.137, 0.0], [4000.0, 4000.0, 3600.0], [-6800.0, 300.0, -100.0]])
    v = np.array([LEO_TEME[1], [7.67, 0.0, 0.0], [-3.0, 6.0, -2.0], [0.5, -7.0, 2.0]])
    h = 20.0
    m = tn.matrix(frm, to, jd)
    m_after = tn.matrix(frm, to, jd, h / 86400)
    m_before = tn.matrix(frm, to, jd, -h / 86400)
    want = np.einsum("nij,nj->ni", m, v) + np.einsum("nij,nj->ni", (m_after - m_before) / (2 * h), r)
    r_to, v_to = tn.transform(r, frm, to, jd, v=v)
    assert np.array_equal(r_to, tn.transform(r, frm, to, jd))
    np.testing.assert_allclose(v_to, want, rtol=0, atol=1e-6)       # 1 mm/s


def test_velocities_agree_with_astropy(iers_data):
    astropy_iers = pytest.importorskip("astropy.utils.iers")
    units = pytest.importorskip("astropy.units")
    coordinates = pytest.importorskip("astropy.coordinates")
    astropy_time = pytest.importorskip("astropy.time")
    t = np.array(["2000-01-01T12:00:00", "2010-07-04T03:21:09", "2020-03-20T12:30:15",
                  "2026-11-15T00:00:00"], dtype="M8[ns]")
    r = np.array([LEO_TEME[0], [-4000.0, 5000.0, 2000.0], [1000.0, -6500.0, 1500.0], [0.0, 0.0, 7000.0]])
    v = np.array([LEO_TEME[1], [-5.0, -4.0, 3.0], [7.0, 1.0, -1.5], [7.5, 0.0, 0.0]])
    ours_r, ours_v = tn.transform(r, "teme", "itrf", t, v=v)
    km, s = units.km, units.s
    with astropy_iers.conf.set_temp("auto_download", False):
        obstime = astropy_time.Time(t, scale="utc")
        teme = coordinates.TEME(coordinates.CartesianRepresentation(
            r.T * km, differentials=coordinates.CartesianDifferential(v.T * km / s)), obstime=obstime)
        itrs = teme.transform_to(coordinates.ITRS(obstime=obstime))
    theirs_r = itrs.cartesian.xyz.to_value(km).T
    theirs_v = itrs.cartesian.differentials["s"].d_xyz.to_value(km / s).T
    # The same model and daily values (see test_astropy_crosscheck.py):
    # positions within some cm; velocities within 1 mm/s, astropy taking
    # them by finite differences of its own transformation.
    np.testing.assert_allclose(ours_r, theirs_r, rtol=0, atol=5e-5)
    np.testing.assert_allclose(ours_v, theirs_v, rtol=0, atol=1e-6)


# ---- Errors ---------------------------------------------------------------

NAT = np.datetime64("NaT", "s")


@pytest.mark.parametrize("call, error, message", [
    (lambda: tn.derive([2451545.0, np.nan]), ValueError, r"flat index 1 is the Julian date nan"),
    (lambda: tn.derive([[0.0, 1.0], [2.0, np.inf]]), ValueError, r"flat index 3 is the Julian date inf"),
    (lambda: tn.derive(-7.8e11 - 1.0), ValueError, r"flat index 0 .* -780000000001\.0"),
    (lambda: tn.derive(2451545.0, [0.0, np.nan]), ValueError, r"flat index 1 .* 2451545\.0 \+ nan"),
    (lambda: tn.derive(7.8e11, 0.5), ValueError, r"flat index 0 is the two-part"),
    (lambda: tn.derive(np.array(["2020-01-01", "NaT"], dtype="M8[D]")), ValueError, r"flat index 1 is NaT"),
    (lambda: tn.derive(np.array([NAT])), ValueError, r"flat index 0 is NaT"),
    (lambda: tn.derive(np.array([2**62], dtype="M8[D]")), ValueError, r"flat index 0 .* count 4611686018427387904"),
    (lambda: tn.derive([1.0, 2.0], [1.0, 2.0, 3.0]), ValueError, r"do not broadcast.*t \(2,\), t2 \(3,\)"),
    (lambda: tn.transform(np.zeros((2, 2)), "teme", "itrf", 2451545.0), ValueError, r"r must have a last axis of length 3"),
    (lambda: tn.transform(np.zeros(3), "teme", "itrf", 2451545.0, v=np.zeros(4)), ValueError, r"v must have a last axis"),
    (lambda: tn.transform(np.zeros((2, 3)), "teme", "itrf", [1.0, 2.0, 3.0]), ValueError, r"do not broadcast"),
    (lambda: tn.matrix("ecef", "itrf", 2451545.0), ValueError,
     r"unknown frame 'ecef' for frm; the frames are 'itrf', 'gtod', 'teme', 'tod', 'mod', 'j2000'"),
    (lambda: tn.transform(np.zeros(3), "teme", "ITRF", 2451545.0), ValueError, r"unknown frame 'ITRF' for to"),
    (lambda: tn.matrix(1, "itrf", 2451545.0), TypeError, r"frm must be the name of a frame"),
    (lambda: tn.derive("2020-01-01"), TypeError, r"t must be .* not an array of dtype <U10"),
    (lambda: tn.derive([object()]), TypeError, r"dtype object"),
    (lambda: tn.derive([1 + 2j]), TypeError, r"dtype complex128"),
    (lambda: tn.derive([True]), TypeError, r"dtype bool"),
    (lambda: tn.derive(np.array([2451545.0], dtype=np.longdouble)), TypeError, r"dtype float128"),
    (lambda: tn.derive(np.array(["2020-01-01"], dtype="M8[D]"), 0.5), TypeError, r"t must be a part"),
    (lambda: tn.transform(["a", "b", "c"], "teme", "itrf", 2451545.0), TypeError, r"r must be"),
])
def test_bad_input_raises_a_clear_error(call, error, message):
    with pytest.raises(error, match=message):
        call()


# ---- Threads, the module's face ------------------------------------------

def test_two_threads_give_the_bits_of_one(sweep):
    jd = np.tile(sweep, 50)
    r = np.random.default_rng(6).normal(size=(jd.size, 3)) * 7000
    whole_q, whole_r = tn.derive(jd), tn.transform(r, "j2000", "itrf", jd)
    half = jd.size // 2
    results = {}

    def work(k, sl):
        results[k] = (tn.derive(jd[sl]), tn.transform(r[sl], "j2000", "itrf", jd[sl]))

    threads = [threading.Thread(target=work, args=(k, sl)) for k, sl in enumerate((slice(0, half), slice(half, None)))]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    for name in QUANTITIES:
        joined = np.concatenate([results[0][0][name], results[1][0][name]])
        assert np.array_equal(bits(joined) if joined.dtype == np.float64 else joined,
                              bits(whole_q[name]) if joined.dtype == np.float64 else whole_q[name]), name
    assert np.array_equal(bits(np.concatenate([results[0][1], results[1][1]])), bits(whole_r))


def test_quantities_by_name():
    q = tn.derive([2451545.0, 2460000.5])
    assert q.keys() == list(QUANTITIES[:18]) + list(FIELDS) == list(q)
    assert len(q) == 25 and "gast" in q and "foo" not in q
    assert q["gast"] is q.gast
    with pytest.raises(KeyError):
        q["foo"]
    assert repr(q).startswith("<tellurix_np.Quantities of shape (2,): jd_utc, jd_ut1")
    assert tn.FRAMES == FRAMES
    assert tn.EARTH_ROTATION_RATE == 7.292115146706979e-5


def stub_tree():
    return ast.parse((ROOT / "src" / "tellurix_np.pyi").read_text())


def test_the_stub_names_what_the_module_has():
    tree = stub_tree()
    public = {n for n in vars(tn) if not n.startswith("_")}
    stub_names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            stub_names.add(node.name)
        elif isinstance(node, ast.AnnAssign) and not node.target.id.startswith("_"):
            stub_names.add(node.target.id)
    assert stub_names == public
    (cls,) = [n for n in tree.body if isinstance(n, ast.ClassDef)]
    attrs = {n.target.id for n in cls.body if isinstance(n, ast.AnnAssign)}
    methods = {n.name for n in cls.body if isinstance(n, ast.FunctionDef)}
    q = tn.derive(2451545.0)
    assert attrs == set(q.keys()) == set(vars(q))
    # pybind11's own: the class's marker and C++ conduit, and an __init__
    # that refuses (a Quantities comes only from derive).
    members = {n for n in vars(tn.Quantities)
               if n not in ("__doc__", "__module__", "__dict__", "__init__", "_pybind11_conduit_v1_")
               and not re.fullmatch(r"__pybind11_module_local_v\d+\w*__", n)}
    assert methods == members


def test_the_stub_signatures_are_the_modules():
    # pybind11's signature lines name every parameter with its default and
    # mark the keyword-only ones with '*'; the stub must say the same.
    for node in stub_tree().body:
        if not isinstance(node, ast.FunctionDef):
            continue
        a = node.args
        stub = [p.arg + (" = None" if i >= len(a.args) - len(a.defaults) else "")
                for i, p in enumerate(a.args)]
        if a.kwonlyargs:
            stub += ["*"] + [p.arg + " = None" for p in a.kwonlyargs]
        line = getattr(tn, node.name).__doc__.splitlines()[0]
        params = re.fullmatch(rf"{node.name}\((.*)\) -> .*", line).group(1)
        assert [re.sub(r": \w+", "", p) for p in params.split(", ") if p] == stub, line


@pytest.mark.parametrize("path", ["tellurix_np.pyi", "tellurix_np-stubs/__init__.pyi"])
def test_installed_stub_is_the_repository_stub(path):
    installed = pathlib.Path(tn.__file__).parent / path
    assert installed.read_text() == (ROOT / "src" / "tellurix_np.pyi").read_text()


def test_tellurix_shows_nothing_new():
    # The array face is its own module: tellurix keeps exactly its names.
    assert {n for n in vars(tellurix) if not n.startswith("__")} == {
        "linspace", "arange", "jd_to_datetime", "now", "years", "months", "days", "hours", "minutes",
        "seconds", "nanoseconds", "DateTime", "TimeDelta", "DateTimeArray"}
