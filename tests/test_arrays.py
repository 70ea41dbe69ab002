"""tellurix_np, the NumPy face: every value it returns is that of
tellurix.DateTime for the same calendar fields, bit for bit; the instants
of two-part Julian dates and datetime64 values are the nearest nanosecond,
checked with exact integer arithmetic; velocities carry the Earth's
rotation; bad input raises a clear error."""
import ast
import copy
import csv
import math
import multiprocessing
import pathlib
import pickle
import re
import struct
import subprocess
import sys
import threading
from fractions import Fraction

import numpy as np
import pytest

import tellurix
import tellurix_np as tn
from conftest import CALL_INTERRUPTED, UNDER_ASAN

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


_TURN = tellurix.DateTime(2000, 1, 1)


def sin_cos(a):
    """The module's own sine and cosine of a, as every rotation of the frame
    chain takes them: read back from R3(a), teme_to_gtod of a written GMST."""
    _TURN.gmst = a
    m = _TURN.teme_to_gtod()
    return m[0, 1], m[0, 0]


def mod_to_tod_of(eps, dpsi, deps):
    """R1(-eps - deps) R3(-dpsi) R1(eps) with each coefficient summed in the
    order of its terms, as the library forms a product of 3x3 matrices."""
    def r1(a):
        s, c = sin_cos(a)
        return [[1.0, 0.0, 0.0], [0.0, c, s], [0.0, -s, c]]

    def r3(a):
        s, c = sin_cos(a)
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
        assert bits(sin_cos(dpsi * sin_cos(eps)[1])[0]) == bits(dt.tod_to_teme()[0, 1]), i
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
    (-(2.0**52), 2.0**52 + 2), (2.0**60 + 2.0**9, -(2.0**60)), (1e300, -1e300),    # parts far beyond the domain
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
    ("Y", [-100000, -1, 0, 54, 2000]), ("M", [-12001, -1, 0, 1, 13, 647, 10**6]), ("W", [-10**6, 0, 2817]),
    ("D", [-10**9, -719528, -1, 0, 19723, 10**9]), ("h", [-10**10, -1, 0, 473352]),
    ("m", [-1, 28401135]), ("s", [-67392210866760000, -(2**55), -1, 0, 1703980800, 2**55]),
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
    full = np.array(["2020-01-01T00", "2021-06-15T06", "2022-03-03T12", "2023-09-09T18"], dtype="M8[s]")
    q = tn.derive(full[::2])                                            # strided
    assert list(q.year) == [2020, 2022] and list(q.month) == [1, 3]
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
    lambda jd: unaligned(jd[:10]),                      # not aligned
], ids=["0-d", "empty", "n=9", "n=10", "n=11", "n=12", "2-d", "strided", "big-endian", "list", "unaligned"])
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
    # Fewer instants than vectors, the instants on the last axis: each
    # vector with its own instant, as if the instants were spelt out.
    r3 = np.arange(1.0, 37.0).reshape(4, 3, 3)
    for v in (None, r3[::-1] * 1e-3):
        got = tn.transform(r3, "teme", "itrf", jd, v=v)
        want = tn.transform(r3, "teme", "itrf", np.broadcast_to(jd, (4, 3)), v=v)
        assert np.array_equal(bits(got), bits(want))
    # Instants, positions and velocities each broadcast along other axes.
    t = np.linspace(2459000.5, 2460000.5, 6).reshape(2, 1, 3)
    r4 = np.arange(12.0).reshape(4, 1, 1, 1, 3)
    v4 = np.arange(30.0).reshape(1, 2, 5, 1, 3)[:, ::-1] * 1e-3      # negative strides
    shape = (4, 2, 5, 3)
    got = tn.transform(r4, "j2000", "itrf", t, v=v4)
    want = tn.transform(np.broadcast_to(r4, shape + (3,)).copy(), "j2000", "itrf", np.broadcast_to(t, shape).copy(),
                        v=np.broadcast_to(v4, shape + (3,)).copy())
    assert all(np.array_equal(bits(g), bits(w)) for g, w in zip(got, want))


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
    # v_to = M v_from + (dM/dt) r_from, with dM/dt from the matrices at
    # +-h and +-2h, h = 120 s (the five-point difference, whose error
    # (omega h)^4 / 30 of the 0.5 km/s of omega x r is 1e-10 km/s).  What
    # remains: the Julian date of one double inside the pipeline, within
    # 20 us of the instant, an angle of 1.5e-9 rad, 1e-5 km at this radius,
    # 18 of them over 12 h: 1.3e-7 km/s at most; and the precession that
    # transform takes as fixed, 7.7e-12 rad/s, 5e-8 km/s.  Hence 0.3 mm/s,
    # at which polar motion transposed in the Earth-rotation term (1.6 mm/s
    # off for TEME to ITRF here) fails by a factor of five.
    jd = np.array([2451545.0, 2458849.5, 2460295.75, 2461300.5])
    r = np.array([LEO_TEME[0], [0.0, -6778.137, 0.0], [4000.0, 4000.0, 3600.0], [-6800.0, 300.0, -100.0]])
    v = np.array([LEO_TEME[1], [7.67, 0.0, 0.0], [-3.0, 6.0, -2.0], [0.5, -7.0, 2.0]])
    h = 120.0

    def m_at(seconds):
        return tn.matrix(frm, to, jd, seconds / 86400)

    m = tn.matrix(frm, to, jd)
    dm = (8 * (m_at(h) - m_at(-h)) - (m_at(2 * h) - m_at(-2 * h))) / (12 * h)
    want = np.einsum("nij,nj->ni", m, v) + np.einsum("nij,nj->ni", dm, r)
    r_to, v_to = tn.transform(r, frm, to, jd, v=v)
    assert np.array_equal(r_to, tn.transform(r, frm, to, jd))
    np.testing.assert_allclose(v_to, want, rtol=0, atol=3e-7)       # 0.3 mm/s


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


def test_the_earth_rotation_is_smooth_to_the_nanosecond():
    # A fixed TEME vector at LEO radius taken to ITRF every microsecond for
    # a millisecond: its path is a quadratic in time to round-off (the cubic
    # term r (omega dt)^3 / 6 is 1e-19 km), 1e-10 km of rounding, where GMST
    # of a one-double Julian date stepped every 40 us, a +-1 cm sawtooth.
    # Its difference quotient over the millisecond is the velocity transform
    # gives (within the 1.9e-8 km/s of its curvature), not 20 m/s off.
    t = np.datetime64("2024-05-01T12:00:00", "ns") + np.arange(1001) * 1000
    r, v = tn.transform(np.array([7000.0, 0.0, 0.0]), "teme", "itrf", t, v=np.zeros(3))
    x = np.arange(1001) - 500.0
    for c in range(3):
        fit = np.polynomial.Polynomial.fit(x, r[:, c], 2)
        assert np.abs(fit(x) - r[:, c]).max() < 1e-9, c   # km: 1 um
    assert np.abs((r[-1] - r[0]) / 1e-3 - v[0]).max() < 1e-6   # km/s


# ---- Errors ---------------------------------------------------------------

NAT = np.datetime64("NaT", "s")


@pytest.mark.parametrize("call, error, message", [
    (lambda: tn.derive([2451545.0, np.nan]), ValueError, r"flat index 1 is the Julian date nan"),
    (lambda: tn.derive([[0.0, 1.0], [2.0, np.inf]]), ValueError, r"flat index 3 is the Julian date inf"),
    (lambda: tn.derive(np.r_[np.full(64, 2451545.0), np.nan]), ValueError, r"flat index 64 is the Julian date nan"),
    (lambda: tn.derive(-7.8e11 - 1.0), ValueError, r"flat index 0 .* -780000000001\.0"),
    (lambda: tn.derive(2451545.0, [0.0, np.nan]), ValueError, r"flat index 1 .* 2451545\.0 \+ nan"),
    (lambda: tn.derive(7.8e11, 0.5), ValueError, r"flat index 0 is the two-part"),
    (lambda: tn.derive(np.array(["2020-01-01", "NaT"], dtype="M8[D]")), ValueError, r"flat index 1 is NaT"),
    (lambda: tn.derive(np.array([NAT])), ValueError, r"flat index 0 is NaT"),
    (lambda: tn.derive(np.array([2**62], dtype="M8[D]")), ValueError, r"flat index 0 .* count 4611686018427387904"),
    # A quarter day before the first instant: floored, not truncated, to a day.
    (lambda: tn.derive(np.array([-67392210866781600], dtype="M8[s]")), ValueError,
     r"flat index 0 .* count -67392210866781600 of unit 's'"),
    (lambda: tn.derive(np.zeros(2, "M8")), TypeError, r"datetime64 array without a unit.*a unit is needed"),
    (lambda: tn.derive(np.arange(3).view("M8")), TypeError, r"a unit is needed"),
    (lambda: tn.derive(np.array(["NaT"], dtype="M8")), ValueError, r"flat index 0 is NaT"),
    (lambda: tn.derive(np.ma.masked_array([2451545.0, 1.0], [False, True])), TypeError,
     r"t is a masked array.*t\.filled\(value\) or t\.compressed\(\)"),
    (lambda: tn.derive(2451545.0, np.ma.masked_array([0.0], [True])), TypeError, r"t2 is a masked array"),
    (lambda: tn.transform(np.ma.masked_array(np.zeros(3)), "teme", "itrf", 2451545.0), TypeError,
     r"r is a masked array"),
    (lambda: tn.derive([1.0, 2.0], [1.0, 2.0, 3.0]), ValueError, r"do not broadcast.*t \(2,\), t2 \(3,\)"),
    (lambda: tn.derive(np.broadcast_to(1.0, (2**40, 1)), np.broadcast_to(1.0, (1, 2**40))), ValueError,
     r"broadcast to \(1099511627776, 1099511627776\), too large for an array"),
    (lambda: tn.derive(np.zeros((1,) * 33)), ValueError, r"t has 33 axes; at most 32 are taken"),
    (lambda: tn.transform(np.zeros((1,) * 33 + (3,)), "teme", "itrf", 2451545.0), ValueError,
     r"r\[\.\.\., :\] has 33 axes; at most 32"),
    (lambda: tn.matrix("itrf", "teme", 2451545.0, np.zeros((1,) * 33)), ValueError, r"t2 has 33 axes"),
    (lambda: tn.transform(np.zeros((2, 2)), "teme", "itrf", 2451545.0), ValueError, r"r must have a last axis of length 3"),
    (lambda: tn.transform(np.zeros(3), "teme", "itrf", 2451545.0, v=np.zeros(4)), ValueError, r"v must have a last axis"),
    (lambda: tn.transform(np.zeros((2, 3)), "teme", "itrf", [1.0, 2.0, 3.0]), ValueError, r"do not broadcast"),
    (lambda: tn.matrix("ecef", "itrf", 2451545.0), ValueError,
     r"unknown frame 'ecef' for frm; the frames are 'itrf', 'gtod', 'teme', 'tod', 'mod', 'j2000'"),
    (lambda: tn.transform(np.zeros(3), "teme", "ITRF", 2451545.0), ValueError, r"unknown frame 'ITRF' for to"),
    (lambda: tn.matrix(1, "itrf", 2451545.0), TypeError, r"frm must be the name of a frame"),
    (lambda: tn.matrix("\ud800", "itrf", 2451545.0), ValueError, r"unknown frame '\\ud800' for frm"),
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


# ---- Hostile input: layouts, concurrent writers, interruption, memory -----

def unaligned(a):
    """A copy of a whose data starts one byte past an 8-byte boundary."""
    a = np.ascontiguousarray(a)
    buf = np.zeros(a.nbytes + 1, dtype=np.uint8)
    out = np.frombuffer(buf.data, dtype=a.dtype, count=a.size, offset=1).reshape(a.shape)
    out[...] = a
    assert not out.flags.aligned
    return out


def test_unaligned_inputs_are_read_as_their_values(sweep):
    jd = sweep[:100]
    fr = np.linspace(-0.5, 0.5, 100)
    t64 = (np.arange(100, dtype=np.int64) * 1001).view("M8[h]")
    r = np.random.default_rng(7).normal(size=(100, 3)) * 7000
    v = np.random.default_rng(8).normal(size=(100, 3))
    for args in [(jd,), (jd, fr), (t64,)]:
        want = tn.derive(*args)
        got = tn.derive(*map(unaligned, args))
        assert all(np.array_equal(got[k], want[k]) for k in QUANTITIES)
        assert np.array_equal(tn.matrix("j2000", "itrf", *map(unaligned, args)), tn.matrix("j2000", "itrf", *args))
    want = tn.transform(r, "teme", "itrf", jd, v=v)
    got = tn.transform(unaligned(r), "teme", "itrf", unaligned(jd), v=unaligned(v))
    assert np.array_equal(got[0], want[0]) and np.array_equal(got[1], want[1])


@pytest.mark.parametrize("good, bad, make", [
    (2451545.0, np.nan, lambda a: (a,)),                                   # Julian dates
    (2451545.0, 1e300, lambda a: (a, np.zeros(a.size))),                   # two-part dates
    (946728000, np.iinfo(np.int64).min, lambda a: (a.view("M8[s]"),)),    # datetime64 counts (NaT)
], ids=["julian-date", "two-part", "datetime64"])
def test_a_concurrent_writer_gives_old_or_new_values(good, bad, make):
    # Another thread flips every element between a good and a bad value
    # while the calls run without the interpreter lock.  Each element is
    # read once: a call either makes every instant from a good value
    # (2000-01-01 12h) or reports a bad value that it really read; never
    # fields made from a value other than the one checked.
    dtype = np.int64 if isinstance(bad, (int, np.integer)) else np.float64
    a = np.full(4096, good, dtype=dtype)
    stop = threading.Event()

    def writer():
        while not stop.is_set():
            a[::3] = bad
            a[::3] = good

    th = threading.Thread(target=writer)
    th.start()
    refused = 0
    try:
        for _ in range(200):
            try:
                q = tn.derive(*make(a))
            except ValueError as e:
                assert re.search(r"flat index \d+ is (NaT|the .*(nan|1e\+300))", str(e)), str(e)
                refused += 1
            else:
                assert (q.year == 2000).all() and (q.hour == 12).all()
    finally:
        stop.set()
        th.join()
    assert refused > 0      # the writer did race the reads


INTERRUPT_CHILD = CALL_INTERRUPTED + """
import time
import numpy as np
import tellurix_np as tn
t = np.linspace(2451545.0, 2470000.0, {n})
call = {call}
# Made once before it is timed: the first call also pays for touching fresh
# memory, which a later one may find ready.
call()
start = time.process_time()
call()
whole = time.process_time() - start
# Interrupted a quarter of the way through the same call made again.
start = time.process_time()
outcome = "interrupted" if call_interrupted(call, whole / 4) else "finished"
elapsed = time.process_time() - start
print(outcome, elapsed / whole)
call = None
print(tn.derive(2451545.0).year)    # still usable
"""


@pytest.mark.skipif(sys.platform == "win32", reason="processor-time timers are POSIX")
@pytest.mark.parametrize("n, call", [
    (5_000_000, "lambda: tn.transform(np.array([7000.0, 0.0, 0.0]), 'teme', 'itrf', t)"),
    # One instant, many vectors: looked for within a block's vectors too.
    # (fifteen million vectors and their velocities: a rotation is a few
    # nanoseconds, and the call must last long past the 10 ms between looks)
    (1, "lambda: tn.transform(np.broadcast_to(np.ones(3), ({m15}, 3)), 'teme', 'itrf', t, v=np.ones(3))"),
    (2_000_000, "lambda: tn.matrix('j2000', 'itrf', t)"),
    (1_000_000, "lambda: tn.derive(t)"),
    # Split among threads: the calling thread looks for the signal, working
    # or waiting, and stops the others.
    (5_000_000, "lambda: tn.transform(np.array([7000.0, 0.0, 0.0]), 'teme', 'itrf', t, workers=-1)"),
    (2_000_000, "lambda: tn.matrix('j2000', 'itrf', t, workers=2)"),
    (1, "lambda: tn.transform(np.broadcast_to(np.ones(3), ({m15}, 3)), 'teme', 'itrf', t, v=np.ones(3), workers=2)"),
    # (its positions made before the call: NumPy's own copying is not interruptible)
    (1, "lambda r=np.tile([7000.0, 10.0, 100.0], ({m10}, 1)): tn.look_angles(r, 0.5, 0.1, 0.2, v=r)"),
    (1, "lambda r=np.tile([7000.0, 10.0, 100.0], ({m10}, 1)): tn.look_angles(r, 0.5, 0.1, 0.2, v=r, workers=2)"),
    (1, "lambda r=np.tile([7000.0, 10.0, 100.0], ({m20}, 1)): tn.geodetic(r, workers=2)"),
], ids=["transform", "transform-one-instant", "matrix", "derive", "transform-workers", "matrix-workers",
        "one-instant-workers", "look_angles", "look_angles-workers", "geodetic-workers"])
def test_ctrl_c_interrupts_a_long_call(n, call):
    # Each call takes a quarter of a second or more of processor time, so
    # that the 10 ms between looks for the signal, on each of two threads,
    # stays well within a quarter of it.  Interrupted a quarter of the way
    # through, it must end with KeyboardInterrupt soon after, long before it
    # would have finished: by
    # half of its own uninterrupted processor time, measured in the same
    # child.  Processor time, not the wall clock, so a busy machine cannot
    # break it.  Under AddressSanitizer the calls over many instants are
    # several times slower, so a quarter of those elements still takes that
    # long (the one-instant calls keep theirs: their blocks stay long).
    scale = 4 if UNDER_ASAN else 1
    call = call.format(m15=15_000_000, m10=10_000_000 // scale, m20=20_000_000 // scale)
    child = subprocess.run([sys.executable, "-c", INTERRUPT_CHILD.format(n=max(n // scale, 1), call=call)],
                           capture_output=True, text=True, timeout=300)
    assert child.returncode == 0, child.stderr
    word, fraction, year = child.stdout.split()
    assert word == "interrupted" and float(fraction) < 0.5 and year == "2000", child.stdout


INTERRUPTED_CALLS_CHILD = CALL_INTERRUPTED + """
import os
import numpy as np
import tellurix_np as tn
def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
t = np.linspace(2451545.0, 2470000.0, 300_000)
r = np.ones(3)
calls = [lambda: tn.transform(r, "teme", "itrf", t, v=r), lambda: tn.matrix("j2000", "itrf", t),
         lambda: tn.derive(t)]
for call in calls:
    call_interrupted(call, 0.02)
before = resident()
interrupted = sum(call_interrupted(calls[k % 3], 0.02) for k in range(60))
print(resident() - before, interrupted)
"""


@pytest.mark.real_allocator
@pytest.mark.skipif(sys.platform != "linux", reason="reads /proc/self/statm")
def test_interrupted_calls_leak_nothing():
    # Sixty calls interrupted 20 ms of processor time in (each has written
    # megabytes of its outputs by then, 15 to 50 MB when whole; a call that
    # ends first is not interrupted, and the signal cannot land outside it)
    # leave resident memory within 8 MB of where it was: nothing of an
    # abandoned call is kept.
    child = subprocess.run([sys.executable, "-c", INTERRUPTED_CALLS_CHILD], capture_output=True, text=True,
                           timeout=300)
    assert child.returncode == 0, child.stderr
    rise, interrupted = map(int, child.stdout.split())
    assert rise < 8 * 2**20 and interrupted > 0, child.stdout


MEMORY_CHILD = """
import gc, resource
import numpy as np
import tellurix_np as tn
t = np.linspace(2451545.0, 2460000.0, {n}).reshape({t_shape})
r = np.arange({r_size}, dtype=np.float64).reshape({r_shape})
v = r * 1e-3
gc.collect()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
out = tn.transform(r, "teme", "itrf", t{velocities})
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
returned = sum(a.nbytes for a in (out if isinstance(out, tuple) else (out,)))
print(after - before, returned)
"""


@pytest.mark.real_allocator
@pytest.mark.parametrize("t_shape, r_shape", [((1_000_000, 1), (2, 3)), ((2_000_000,), (2_000_000, 3))],
                         ids=["broadcast", "flat"])
@pytest.mark.parametrize("velocities", ["", ", v=v"], ids=["positions", "velocities"])
def test_transform_needs_little_more_memory_than_it_returns(t_shape, r_shape, velocities):
    # In a fresh process, the rise of its peak resident memory over the call.
    n = math.prod(t_shape)
    script = MEMORY_CHILD.format(n=n, t_shape=t_shape, r_size=math.prod(r_shape), r_shape=r_shape,
                                 velocities=velocities)
    child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    rise, returned = map(int, child.stdout.split())
    assert rise <= 1.3 * returned, (rise, returned)


PICKLE_CHILD = """
import copy, pickle
import numpy as np
import tellurix, tellurix_np as tn

class Sub(tellurix.DateTime):
    __slots__ = ("x",)

records = [tellurix.DateTime(2020, 1, 1), tellurix.days(1), tellurix.DateTimeArray([tellurix.DateTime(2020, 1, 1)]),
           Sub(2020, 1, 1)]
for obj in records:
    calls = [lambda p=p: pickle.dumps(obj, protocol=p) for p in range(pickle.HIGHEST_PROTOCOL + 1)]
    calls += [obj.__reduce__, lambda: obj.__reduce_ex__(0), lambda: copy.copy(obj), lambda: copy.deepcopy(obj)]
    for call in calls:
        try:
            call()
        except TypeError as e:
            assert "cannot pickle" in str(e), e
        else:
            raise AssertionError(obj)
r = [[7000.0, 0.0, 100.0], [0.0, 7000.0, -100.0]]
for q in (tn.derive([[2451545.0, 2460000.5]]), tn.look_angles(r, 0.5, 0.1, 0.2),
          tn.look_angles(r, 0.5, 0.1, 0.2, v=[[0.0, 7.5, 0.0], [1.0, 0.0, 7.0]])):
    copies = [pickle.loads(pickle.dumps(q, protocol=p)) for p in range(pickle.HIGHEST_PROTOCOL + 1)]
    copies += [copy.copy(q), copy.deepcopy(q)]
    for c in copies:
        assert type(c) is type(q) and c.keys() == q.keys()
        assert all(c[k].dtype == q[k].dtype and np.array_equal(c[k], q[k]) for k in q)
print("ok")
"""


def test_pickling_refuses_the_records_and_round_trips_the_results_by_name():
    # Protocols 0 and 1 reached pybind11's shared base type through copyreg
    # and aborted the process: hence a child process.
    child = subprocess.run([sys.executable, "-c", PICKLE_CHILD], capture_output=True, text=True, timeout=60)
    assert child.returncode == 0 and child.stdout.split() == ["ok"], child.stderr


@pytest.mark.xfail(reason="pybind11's own base type, shared by every pybind11 module, aborts on an "
                          "instance of a Python subclass; tellurix cannot change it", strict=False)
def test_a_subclass_of_pybind11s_base_type():
    script = "import tellurix\nclass P(tellurix.DateTime.__mro__[1]):\n    __slots__ = ('x',)\nP()\n"
    child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert child.returncode in (0, 1), child.stderr


def derive_in_a_worker(t):
    return tn.derive(t)


def test_quantities_cross_a_process_boundary():
    ctx = multiprocessing.get_context("spawn")
    with ctx.Pool(1) as pool:
        got = pool.map(derive_in_a_worker, [2451545.0, [2460000.5, 2460001.5]])
    for g, t in zip(got, [2451545.0, [2460000.5, 2460001.5]]):
        want = tn.derive(t)
        assert g.keys() == want.keys() and all(np.array_equal(g[k], want[k]) for k in want)


def public_functions():
    """Every function of both modules, and the static methods of their classes."""
    found = []
    for module in (tellurix, tn):
        for name, value in sorted(vars(module).items()):
            if name.startswith("_"):
                continue
            if isinstance(value, type):
                found += [(f"{module.__name__}.{name}.{k}", getattr(value, k)) for k, v in sorted(vars(value).items())
                          if isinstance(v, staticmethod)]
            elif callable(value):
                found.append((f"{module.__name__}.{name}", value))
    return found


FUNCTIONS = public_functions()


@pytest.mark.parametrize("name, function", FUNCTIONS, ids=[name for name, _ in FUNCTIONS])
def test_every_function_pickles_by_reference(name, function):
    # As NumPy's ufuncs and any C extension's functions: by module and name,
    # coming back as the same object (so they can go to a process pool).
    cloudpickle = pytest.importorskip("cloudpickle")
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        data = pickle.dumps(function, protocol=protocol)
        assert pickle.loads(data) is function and b"PyCapsule" not in data
    assert cloudpickle.loads(cloudpickle.dumps(function)) is function
    assert copy.copy(function) is function and copy.deepcopy(function) is function
    # What the face shows stays: name, module, docstring, kind.
    assert type(function).__name__ == "builtin_function_or_method"
    assert f"{function.__module__}.{function.__qualname__}" == name
    assert function.__doc__.startswith(f"{function.__name__}(")


def test_a_process_pool_maps_a_function_itself():
    chunks = [np.array([2451545.0]), np.array([2460000.5, 2460001.5])]
    ctx = multiprocessing.get_context("spawn")
    with ctx.Pool(2) as pool:
        got = pool.map(tn.derive, chunks)
        geodetic = pool.starmap(tn.geodetic, [([7000.0, 0.0, 0.0], "wgs72")])
    for g, t in zip(got, chunks):
        want = tn.derive(t)
        assert g.keys() == want.keys() and all(np.array_equal(g[k], want[k]) for k in want)
    assert np.array_equal(geodetic[0], tn.geodetic([7000.0, 0.0, 0.0], "wgs72"))


# ---- out= ------------------------------------------------------------------

OUT_T = np.linspace(2451545.0, 2460000.5, 5)
OUT_R = np.random.default_rng(11).normal(size=(5, 3)) * 7000
OUT_V = np.random.default_rng(12).normal(size=(5, 3))
OUT_CALLS = {
    "matrix": (lambda out: tn.matrix("j2000", "itrf", OUT_T, out=out), (5, 3, 3)),
    "transform": (lambda out: tn.transform(OUT_R, "teme", "itrf", OUT_T, out=out), (5, 3)),
    "transform-v": (lambda out: tn.transform(OUT_R, "teme", "itrf", OUT_T, v=OUT_V, out=out), (5, 3)),
    "geodetic": (lambda out: tn.geodetic(OUT_R, out=out), (5,)),
    "from_geodetic": (lambda out: tn.from_geodetic(OUT_T - 2451546.0, OUT_T * 1e-6, 0.1, out=out), (5, 3)),
    "to_enu": (lambda out: tn.to_enu(OUT_R, 0.7, -1.2, 0.3, out=out), (5, 3)),
    "to_enu-v": (lambda out: tn.to_enu(OUT_R, 0.7, -1.2, 0.3, v=OUT_V, out=out), (5, 3)),
    "look_angles": (lambda out: tn.look_angles(OUT_R, 0.7, -1.2, 0.3, out=out), (5,)),
    "look_angles-v": (lambda out: tn.look_angles(OUT_R, 0.7, -1.2, 0.3, v=OUT_V, out=out), (5,)),
    "geodetic-14-axes": (lambda out: tn.geodetic(np.full((2,) * 14 + (3,), 7000.0), out=out), (2,) * 14),
}
# Strides of 8 bytes times primes near 1000: arrays whose bounds overlap and
# whose overlap numpy.shares_memory cannot settle in a bounded effort.
PRIME_STRIDES = [8 * p for p in (1009, 1013, 1019, 1021, 1031, 1033, 1039, 1049, 1051, 1061, 1063, 1069, 1087, 1091)]


def results_of(got):
    """The arrays of a result: a tuple's, an array alone, a LookAngles' by name."""
    if isinstance(got, tuple):
        return got
    if isinstance(got, np.ndarray):
        return (got,)
    return tuple(got[name] for name in got)


def columns_of(a, parts):
    """The last axis of a cut into `parts` runs of columns, one per result."""
    width = a.shape[-1] // parts
    return tuple(a[..., k * width:(k + 1) * width].squeeze(-1) if width == 1 else a[..., k * width:(k + 1) * width]
                 for k in range(parts))


def rows_of(a, parts):
    """The first axis of a dealt out to `parts` results, one row at a time."""
    return tuple(a[k::parts] for k in range(parts))


def read_only(shape):
    a = np.zeros(shape)
    a.flags.writeable = False
    return a


@pytest.mark.parametrize("function, make", [
    ("matrix", lambda s: np.zeros(s)),
    ("matrix", lambda s: (np.zeros(s),)),                           # a tuple of one
    ("matrix", lambda s: np.asfortranarray(np.zeros(s))),
    ("matrix", lambda s: np.zeros(s[:-1] + (6,))[..., ::2]),        # strided
    ("matrix", lambda s: np.zeros(s)[::-1]),                        # negative strides
    ("matrix", lambda s: unaligned(np.zeros(s))),
    ("transform", lambda s: np.zeros(s)),
    ("transform", lambda s: np.zeros((5, 7))[:, 1:4]),
    ("transform", lambda s: np.zeros(s).T.copy().T),
    ("transform", lambda s: unaligned(np.zeros(s))),
    ("transform-v", lambda s: (np.zeros(s), np.zeros(s))),
    ("transform-v", lambda s: (None, np.zeros((3, 5)).T)),
    ("transform-v", lambda s: (np.zeros(s), None)),
    ("transform-v", lambda s: None),
    ("geodetic", lambda s: (np.zeros(s), np.zeros((5, 2))[:, 1], np.zeros(s)[::-1])),
    ("geodetic", lambda s: (None, unaligned(np.zeros(s)), None)),
    ("from_geodetic", lambda s: np.zeros((5, 4))[:, 1:]),
    ("from_geodetic", lambda s: (np.asfortranarray(np.zeros(s)),)),
    ("to_enu", lambda s: unaligned(np.zeros(s))),
    ("to_enu-v", lambda s: (np.zeros(s)[::-1], np.zeros((3, 5)).T)),
    ("look_angles", lambda s: tuple(np.zeros(s) for _ in range(3))),
    ("look_angles-v", lambda s: (np.zeros((5, 6))[:, 0], None, np.zeros(s), None, unaligned(np.zeros(s)), np.zeros(s))),
    # Disjoint parts of one array, their bounds interleaved: columns,
    # alternate rows, alternate elements, in an unaligned buffer too.
    ("transform-v", lambda s: columns_of(np.zeros((5, 6)), 2)),
    ("transform-v", lambda s: rows_of(np.zeros((10, 3)), 2)),
    ("transform-v", lambda s: columns_of(unaligned(np.zeros((5, 6))), 2)),
    ("geodetic", lambda s: columns_of(np.zeros((5, 3)), 3)),
    ("geodetic", lambda s: rows_of(np.zeros(15), 3)),
    ("to_enu-v", lambda s: columns_of(np.zeros((5, 6)), 2)),
    ("to_enu-v", lambda s: rows_of(np.zeros((10, 3)), 2)[::-1]),
    ("look_angles", lambda s: columns_of(np.zeros((5, 3)), 3)),
    ("look_angles-v", lambda s: columns_of(np.zeros((5, 6)), 6)),
    ("look_angles-v", lambda s: rows_of(unaligned(np.zeros(30)), 6)),
])
def test_out_takes_any_float64_array_of_the_result_shape(function, make):
    call, shape = OUT_CALLS[function]
    fresh = call(None)
    out = make(shape)
    got = call(out)
    given = out if isinstance(out, tuple) else (out,)
    got_all, want_all = results_of(got), results_of(fresh)
    assert len(got_all) == len(want_all)
    for g, o, w in zip(got_all, given, want_all):
        if o is not None:
            assert g is o                       # written into and returned
        assert g.dtype == np.float64 and g.shape == w.shape
        assert np.array_equal(bits(g), bits(w))


@pytest.mark.parametrize("function, make, error, message", [
    ("matrix", lambda s: np.zeros((4, 3, 3)), ValueError, r"matrix: out has shape \(4, 3, 3\); the result has shape \(5, 3, 3\)"),
    ("matrix", lambda s: np.zeros((1, 3, 3)), ValueError, r"out has shape \(1, 3, 3\)"),   # broadcastable is not enough
    ("matrix", lambda s: np.zeros(s, np.float32), TypeError, r"out must have dtype float64 .* not float32"),
    ("matrix", lambda s: np.zeros(s, ">f8"), TypeError, r"out must have dtype float64 in the machine's byte order"),
    ("matrix", lambda s: np.zeros(s, np.int64), TypeError, r"not int64"),
    ("matrix", read_only, ValueError, r"matrix: out is read-only"),
    ("matrix", lambda s: np.zeros(s).tolist(), TypeError, r"out must be a numpy.ndarray of float64 .* not <class 'list'>"),
    ("matrix", lambda s: (np.zeros(s), np.zeros(s)), ValueError, r"exactly one entry per result \(1\), got a tuple of 2"),
    ("transform", lambda s: np.zeros((5, 4)), ValueError, r"transform: out has shape \(5, 4\)"),
    # As many elements as the result, in another shape: refused, not
    # written past the array's end.
    ("transform", lambda s: np.zeros((3, 5)), ValueError, r"transform: out has shape \(3, 5\); the result has shape \(5, 3\)"),
    ("transform", lambda s: np.zeros((15,)), ValueError, r"transform: out has shape \(15,\)"),
    ("transform", lambda s: (), ValueError, r"got a tuple of 0"),
    ("transform-v", lambda s: np.zeros(s), TypeError, r"out must be a tuple of 2 arrays"),
    ("transform-v", lambda s: (np.zeros(s),), ValueError, r"exactly one entry per result \(2\)"),
    ("transform-v", lambda s: (np.zeros(s), read_only(s)), ValueError, r"out\[1\] is read-only"),
    ("transform-v", lambda s: (np.zeros((5, 2)), None), ValueError, r"out\[0\] has shape \(5, 2\)"),
    ("transform-v", lambda s: (None, [0.0] * 15), TypeError, r"out\[1\] must be a numpy.ndarray"),
    ("transform-v", lambda s: 2 * (np.zeros(s),), ValueError, r"out\[0\] and out\[1\] share memory"),
    ("transform-v", lambda s: (lambda a: (a[:, :3], a[:, 2:]))(np.zeros((5, 5))), ValueError, r"share memory"),
    # One element in common, or half of each element (views 4 bytes apart).
    ("transform-v", lambda s: (lambda a: (a[:5], a[4:]))(np.zeros((9, 3))), ValueError, r"out\[0\] and out\[1\] share memory"),
    ("transform-v", lambda s: (lambda b: (b[:120].view(np.float64).reshape(s), b[4:124].view(np.float64).reshape(s)))(
        np.zeros(124, np.uint8)), ValueError, r"out\[0\] and out\[1\] share memory"),
    ("geodetic", lambda s: np.zeros(s), TypeError, r"geodetic: out must be a tuple of 3 arrays"),
    ("geodetic", lambda s: (np.zeros(s), np.zeros(s)), ValueError, r"exactly one entry per result \(3\), got a tuple of 2"),
    ("geodetic", lambda s: (None, None, np.zeros((5, 3))), ValueError,
     r"geodetic: out\[2\] has shape \(5, 3\); the result has shape \(5,\)"),
    ("geodetic", lambda s: (None, np.zeros(s, np.float32), None), TypeError, r"geodetic: out\[1\] must have dtype float64"),
    ("geodetic", lambda s: (lambda a: (a, None, a))(np.zeros(s)), ValueError, r"out\[0\] and out\[2\] share memory"),
    ("geodetic", lambda s: (lambda a: (None, a[::3][:5], a[1::2][:5]))(np.zeros(15)), ValueError,
     r"out\[1\] and out\[2\] share memory"),
    ("geodetic", lambda s: (None, np.zeros((1, 5)), None), ValueError, r"geodetic: out\[1\] has shape \(1, 5\)"),
    ("geodetic-14-axes", lambda s: (lambda b: (None, np.lib.stride_tricks.as_strided(b, s, PRIME_STRIDES),
                                                np.lib.stride_tricks.as_strided(b[1:], s, PRIME_STRIDES)))(np.zeros(20_000)),
     ValueError, r"out\[1\] and out\[2\] may share memory \(their strides make it too costly to decide\)"),
    ("from_geodetic", lambda s: np.zeros((5,)), ValueError, r"from_geodetic: out has shape \(5,\)"),
    ("from_geodetic", read_only, ValueError, r"from_geodetic: out is read-only"),
    ("to_enu", lambda s: np.zeros(s, np.int64), TypeError, r"to_enu: out must have dtype float64"),
    ("to_enu-v", lambda s: (np.zeros(s), read_only(s)), ValueError, r"to_enu: out\[1\] is read-only"),
    ("look_angles", lambda s: np.zeros(s), TypeError, r"look_angles: out must be a tuple of 3 arrays"),
    ("look_angles-v", lambda s: (np.zeros(s),) * 3, ValueError, r"look_angles: out must have exactly one entry per result \(6\)"),
    ("look_angles-v", lambda s: (None,) * 5 + (read_only(s),), ValueError, r"look_angles: out\[5\] is read-only"),
])
def test_bad_out_raises_a_clear_error(function, make, error, message):
    call, shape = OUT_CALLS[function]
    with pytest.raises(error, match=message):
        call(make(shape))


OVERLAP_T = np.linspace(2451545.0, 2460000.5, 20_000)
OVERLAP_R = np.random.default_rng(17).normal(size=(20_000, 3)) * 7000


@pytest.mark.parametrize("call, trailing", [
    (lambda out, w: tn.matrix("j2000", "itrf", OVERLAP_T, out=out, workers=w), (3, 3)),
    (lambda out, w: tn.transform(OVERLAP_R, "teme", "itrf", OVERLAP_T, out=out, workers=w), (3,)),
    (lambda out, w: tn.transform(OVERLAP_R, "teme", "itrf", 2451545.0, out=out, workers=w), (3,)),
    (lambda out, w: tn.geodetic(OVERLAP_R, out=(out, None, None), workers=w)[0], ()),
    (lambda out, w: tn.from_geodetic(OVERLAP_R[:, 0] * 1e-4, OVERLAP_R[:, 1] * 1e-4, 0.1, out=out, workers=w), (3,)),
    (lambda out, w: tn.look_angles(OVERLAP_R, 0.7, -1.2, 0.3, out=(None, out, None), workers=w).elevation, ()),
], ids=["matrix", "transform", "transform-one-instant", "geodetic", "from_geodetic", "look_angles"])
def test_an_output_over_itself_is_written_in_order(call, trailing):
    # An out whose elements are all the same memory (stride 0 along the
    # elements): on any number of workers the results are written one
    # after the other, as on one thread, and the last one stands (threads
    # racing for it would leave any block's last).
    want = call(None, 1)
    buf = np.zeros(trailing)
    out = np.lib.stride_tricks.as_strided(buf, shape=(20_000,) + trailing, strides=(0,) + buf.strides)
    assert call(out, 2) is out
    assert np.array_equal(bits(buf), bits(want[-1]))


def test_out_may_be_an_input():
    # Each result is that of new arrays, whatever the overlap: element for
    # element in place (each vector read before it is written), crosswise,
    # and overlaps that are not element for element (copied first).
    t = np.linspace(2451545.0, 2460000.5, 150)      # three blocks of instants
    r = np.random.default_rng(13).normal(size=(150, 3)) * 7000
    v = np.random.default_rng(14).normal(size=(150, 3))
    want_r, want_v = tn.transform(r, "teme", "itrf", t, v=v)
    rr = r.copy()
    assert tn.transform(rr, "teme", "itrf", t, out=rr) is rr and np.array_equal(bits(rr), bits(want_r))
    rr, vv = r.copy(), v.copy()
    got = tn.transform(rr, "teme", "itrf", t, v=vv, out=(vv, rr))       # crosswise
    assert got[0] is vv and got[1] is rr
    assert np.array_equal(bits(vv), bits(want_r)) and np.array_equal(bits(rr), bits(want_v))
    rr = r.copy()
    tn.transform(rr[::-1], "teme", "itrf", t[::-1], out=rr)               # reversed
    assert np.array_equal(bits(rr), bits(want_r[::-1]))
    buf = np.zeros((151, 3))
    buf[1:] = r
    tn.transform(buf[1:], "teme", "itrf", t, out=buf[:-1])              # shifted by one vector
    assert np.array_equal(bits(buf[:-1]), bits(want_r))
    # The instants inside the matrices' memory: the first block's matrices
    # overwrite all of t before the last block's instants are read.
    m = np.zeros((150, 3, 3))
    m.reshape(-1)[:150] = t
    assert np.array_equal(bits(tn.matrix("j2000", "itrf", m.reshape(-1)[:150], out=m)),
                          bits(tn.matrix("j2000", "itrf", t)))


def same_memory(vector, shape):
    """A writeable array of shape + (3,) whose vectors are all the memory of one copy of vector."""
    buf = np.array(vector, dtype=np.float64)
    return np.lib.stride_tricks.as_strided(buf, shape + buf.shape, (0,) * len(shape) + buf.strides)


def in_flat_order(fresh, out):
    """What out shows once fresh is copied into memory of out's own layout
    one element after the other in flat (C) order: fresh itself, unless
    elements of out are the same memory (then the later one stands)."""
    reach = [(n - 1) * s for n, s in zip(out.shape, out.strides)]
    low = sum(r for r in reach if r < 0)
    buf = np.zeros(sum(r for r in reach if r > 0) - low + 8, np.uint8)
    copy = np.ndarray(out.shape, np.float64, buffer=buf, offset=-low, strides=out.strides)
    for index in np.ndindex(out.shape):
        copy[index] = fresh[index]
    return copy


@pytest.mark.parametrize("call, inputs", [
    # An input that is out by address and shape but not by strides: its
    # transpose (its vectors read down the columns), or every other row.
    (lambda x, out: tn.transform(x, "teme", "itrf", 2451545.0, out=out), lambda: (lambda x: ((x,), x.T))(OUT_R[:3].copy())),
    (lambda x, v, out: tn.transform(x, "teme", "itrf", OUT_T[:3], v=v, out=out),
     lambda: (lambda x, v: ((x, v), (v.T, x.T)))(OUT_R[:3].copy(), OUT_V[:3].copy())),
    (lambda x, out: tn.to_enu(x, 0.7, -1.2, 0.3, out=out),                        # rows 0..149 written as rows 0, 2, ..
     lambda: (lambda b: ((b[:150],), b[::2]))(np.resize(OUT_R, (300, 3)))),
    # An input that is out itself, its vectors all one memory (stride 0):
    # each result is made from the value before the call, then written in
    # flat order, the last one standing, as NumPy's ufuncs do through a copy.
    (lambda x, out: tn.transform(x, "teme", "itrf", 2451545.0, out=out),
     lambda: (lambda x: ((x,), x))(same_memory(OUT_R[0], (4,)))),
    (lambda x, out: tn.transform(x, "teme", "itrf", OUT_T[:3], out=out),           # instants along the last axis
     lambda: (lambda x: ((x,), x))(same_memory(OUT_R[0], (2, 3)))),
    (lambda x, v, out: tn.transform(x, "teme", "itrf", OUT_T[:, None], v=v, out=out),
     lambda: (lambda x, v: ((x, v), (x, v)))(same_memory(OUT_R[0], (5, 2)), same_memory(OUT_V[0], (5, 2)))),
    (lambda x, out: tn.to_enu(x, 0.7, -1.2, 0.3, out=out), lambda: (lambda x: ((x,), x))(same_memory(OUT_R[0], (4,)))),
    (lambda x, v, out: tn.to_enu(x, 0.7, -1.2, 0.3, v=v, out=out),
     lambda: (lambda x, v: ((x, v), (v, x)))(same_memory(OUT_R[0], (3,)), same_memory(OUT_V[0], (3,)))),
    # Vectors [0, 1] and [1, 0] of out one memory, the instants along the
    # last axis: flat order writes [1, 0] last, instant by instant [0, 1].
    (lambda x, out: tn.transform(x, "teme", "itrf", OUT_T[:2], out=out),
     lambda: ((OUT_R[:4].reshape(2, 2, 3),), np.lib.stride_tricks.as_strided(np.zeros(9), (2, 2, 3), (24, 24, 8)))),
], ids=["transform-transposed", "transform-v-transposed", "to_enu-strided", "transform-same-memory",
        "transform-same-memory-instants", "transform-v-same-memory", "to_enu-same-memory", "to_enu-v-same-memory",
        "transform-crossed-memory"])
def test_out_over_an_input_shows_the_result_of_new_arrays(call, inputs):
    args, out = inputs()
    fresh = call(*(np.array(a) for a in args), None)
    got = call(*args, out)
    for g, o, w in zip(results_of(got), out if isinstance(out, tuple) else (out,), results_of(fresh)):
        assert g is o and np.array_equal(bits(g), bits(in_flat_order(w, o)))


def test_geodesy_out_may_be_an_input():
    # Outputs over the inputs' memory give the bits of new arrays: the
    # components of r (held as rows) overwritten by lat, lon, height;
    # positions written over the latitudes they come from; local vectors
    # over the positions.
    r = np.random.default_rng(16).normal(size=(150, 3)) * 7000
    want = tn.geodetic(r)
    rows = r.T.copy()
    got = tn.geodetic(rows.T, out=(rows[0], rows[1], rows[2]))
    assert got[0].base is rows and all(np.array_equal(bits(g), bits(w)) for g, w in zip(got, want))
    llh = np.stack(want, axis=-1)
    pos = tn.from_geodetic(*want)
    buf = llh.copy()
    assert tn.from_geodetic(buf[:, 0], buf[:, 1], buf[:, 2], out=buf) is buf and np.array_equal(bits(buf), bits(pos))
    want_enu, want_v = tn.to_enu(r, 0.7, -1.2, 0.3, v=r[::-1] * 1e-3)
    rr, vv = r.copy(), r[::-1] * 1e-3
    tn.to_enu(rr, 0.7, -1.2, 0.3, v=vv, out=(rr, vv))
    assert np.array_equal(bits(rr), bits(want_enu)) and np.array_equal(bits(vv), bits(want_v))
    a = tn.look_angles(r, 0.7, -1.2, 0.3)
    rows = r.T.copy()
    got = tn.look_angles(rows.T, 0.7, -1.2, 0.3, out=(rows[2], rows[1], rows[0]))
    assert got.azimuth.base is rows and all(np.array_equal(bits(got[k]), bits(a[k])) for k in a)


# ---- workers= ---------------------------------------------------------------

def calls_with_workers(t, workers):
    r = np.random.default_rng(15).normal(size=np.shape(t) + (3,)) * 7000
    v = r * 1e-3
    q = tn.derive(t, workers=workers)
    three = np.array([[7000.0, 0.0, 0.0], [0.0, 7000.0, 1.0], [1.0, 2.0, 3.0]])   # each to every instant
    return ([q[k] for k in QUANTITIES] + [tn.matrix("j2000", "itrf", t, workers=workers)]
            + list(tn.transform(r, "teme", "itrf", t, v=v, workers=workers))
            + [tn.transform(three, "j2000", "gtod", np.asarray(t)[..., None], workers=workers)])


@pytest.mark.parametrize("size", [(), (0,), (1,), (64,), (65,), (7, 64 + 3), (2345,)],
                         ids=["0-d", "empty", "one", "one-block", "a-block-and-one", "7x67", "37-blocks"])
def test_workers_give_the_bits_of_one(size, sweep):
    t = np.resize(sweep, size)
    one = calls_with_workers(t, None)
    for workers in (1, 2, 3, -1):
        for got, want in zip(calls_with_workers(t, workers), one):
            assert got.shape == want.shape
            assert np.array_equal(np.atleast_1d(got).view(np.uint8), np.atleast_1d(want).view(np.uint8)), workers


def geodesy_with_workers(size, workers):
    rng = np.random.default_rng(17)
    r = rng.normal(size=size + (3,)) * 10.0 ** rng.uniform(-1, 5, size + (1,))
    r[..., :1] += 6378.0
    v = rng.normal(size=size + (3,))
    lat, lon, h = tn.geodetic(r, workers=workers)
    views = tn.look_angles(r, 0.7, -1.2, 0.3, v=v, workers=workers)
    shared = tn.look_angles(r[..., None, :], np.array([0.1, 0.7]), -1.2, 0.3, workers=workers)
    return ([lat, lon, h, tn.from_geodetic(lat, lon, h, workers=workers)] + [views[k] for k in views]
            + [shared[k] for k in shared])


@pytest.mark.parametrize("size", [(), (0,), (1,), (64,), (65,), (7, 64 + 3), (2345,)],
                         ids=["0-d", "empty", "one", "one-block", "a-block-and-one", "7x67", "37-blocks"])
def test_geodesy_workers_give_the_bits_of_one(size):
    one = geodesy_with_workers(size, None)
    for workers in (1, 2, 3, -1):
        for got, want in zip(geodesy_with_workers(size, workers), one):
            assert got.shape == want.shape
            assert np.array_equal(np.atleast_1d(got).view(np.uint8), np.atleast_1d(want).view(np.uint8)), workers


@pytest.mark.parametrize("bad", [[2000], [41 * 64 + 17], [41 * 64 + 17, 3 * 64 + 5]])
@pytest.mark.parametrize("call, name, flat", [
    (lambda x: tn.geodetic(np.stack([x + 7000.0, x, x], -1), workers=2), "r", lambda i: 3 * i),
    (lambda x: tn.from_geodetic(x, 0.1, 0.0, workers=-1), "lat", lambda i: i),
    (lambda x: tn.look_angles(np.full((x.size, 3), 7000.0), 0.1, 0.2, 0.0, v=np.stack([x, x, x], -1), workers=3),
     "v", lambda i: 3 * i),
], ids=["geodetic", "from_geodetic", "look_angles"])
def test_geodesy_workers_report_the_first_bad_input(bad, call, name, flat):
    # 64 blocks of 64; the bad elements in the later workers' shares are
    # reported by their flat index, the lowest one.
    x = np.zeros(64 * 64)
    x[bad] = np.nan
    with pytest.raises(ValueError, match=rf"{name} must be finite; it holds nan at flat index {flat(min(bad))}$"):
        call(x)


@pytest.mark.parametrize("bad", [[2000], [41 * 64 + 17], [41 * 64 + 17, 3 * 64 + 5], [5, 50 * 64],
                                 range(41 * 64 + 17, 64 * 64), range(63, 64 * 64)],     # every instant from one on
                         ids=["one", "in-a-later-share", "two", "two-far-apart", "all-from-one-on",
                              "all-after-the-first-63"])
@pytest.mark.parametrize("call", [
    lambda t: tn.derive(t, workers=2),
    lambda t: tn.matrix("teme", "itrf", t, workers=-1),
    lambda t: tn.transform(np.ones(3), "teme", "itrf", t, workers=3),
], ids=["derive", "matrix", "transform"])
def test_workers_report_the_first_bad_instant(bad, call):
    # 64 blocks of 64 instants; whichever worker meets a bad instant, the
    # one reported is the first, with its flat index, as one worker finds it:
    # the first of its block and, where every instant from one on is bad,
    # of the blocks that two workers may each refuse before either stops
    # the other (whether they do is a matter of timing: a few calls).
    t = np.full(64 * 64, 2451545.0)
    t[list(bad)] = np.nan
    for _ in range(10):
        with pytest.raises(ValueError, match=rf"flat index {min(bad)} is the Julian date nan"):
            call(t)


@pytest.mark.parametrize("workers, error, message", [
    (0, ValueError, r"derive: workers must be a positive number of threads or -1 \(all cores\), got 0"),
    (-2, ValueError, r"got -2"),
    (-10**30, ValueError, r"got -1000000000000000000000000000000"),
    (1.0, TypeError, r"workers must be an integer .* not <class 'float'>"),
    ("2", TypeError, r"not <class 'str'>"),
    (True, TypeError, r"not <class 'bool'>"),
])
def test_bad_workers_raise_a_clear_error(workers, error, message):
    with pytest.raises(error, match=message):
        tn.derive(2451545.0, workers=workers)


def test_many_workers_asked_are_the_cores_at_most():
    t = np.linspace(2451545.0, 2460000.5, 1000)
    assert np.array_equal(tn.derive(t, workers=10**30).gmst, tn.derive(t).gmst)
    assert np.array_equal(tn.derive(t, workers=np.int64(2)).gmst, tn.derive(t).gmst)


FORK_CHILD = """
import os, sys
import numpy as np
import tellurix_np as tn
def threads():
    return len(os.listdir("/proc/self/task"))
t = np.linspace(2451545.0, 2460000.5, 100_000)
before = threads()
want = tn.matrix("j2000", "itrf", t, workers=2)
assert threads() == before + 1, threads()  # the pool's one thread beside the caller
pid = os.fork()
if pid == 0:
    ok = threads() == 1                     # no pool in the child
    ok &= np.array_equal(tn.matrix("j2000", "itrf", t, workers=2), want)
    ok &= threads() == 2                    # its own, made on use
    os._exit(0 if ok else 1)
_, status = os.waitpid(pid, 0)
print(os.waitstatus_to_exitcode(status), np.array_equal(tn.matrix("j2000", "itrf", t, workers=2), want))
"""


@pytest.mark.skipif(sys.platform != "linux", reason="fork and /proc/self/task")
def test_a_process_forked_after_a_call_with_workers_keeps_working():
    child = subprocess.run([sys.executable, "-c", FORK_CHILD], capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split() == ["0", "True"], child.stdout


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
    assert q.keys() == list(QUANTITIES[:18]) + list(FIELDS) + ["eop_source"] == list(q)
    assert len(q) == 26 and "gast" in q and "eop_source" in q and "foo" not in q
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
    # The results by name (EopTable is checked with the tables).
    classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef) and n.name != "EopTable"}
    assert set(classes) == {"Quantities", "LookAngles", "Passes", "Eclipses", "VisiblePasses"}
    still = lambda jd, fr: (np.zeros(jd.shape), np.full(jd.shape + (3,), 7000.0), np.ones(jd.shape + (3,)))
    made = {"Quantities": tn.derive(2451545.0),
            "LookAngles": tn.look_angles([7000.0, 0.0, 0.0], 0.0, 0.0, 0.0, v=[0.0, 1.0, 0.0]),
            "Passes": tn.passes(still, 0.0, 0.0, 0.0, 2451545.0, 2451545.1),
            "Eclipses": tn.eclipses(still, 2451545.0, 2451545.1),
            "VisiblePasses": tn.visible_passes(still, 0.0, 0.0, 0.0, 2451545.0, 2451545.1)}
    for name, cls in classes.items():
        defs = [n for n in cls.body if isinstance(n, ast.FunctionDef)]
        attrs = {n.name for n in defs if [ast.unparse(d) for d in n.decorator_list] == ["property"]}
        methods = {n.name for n in defs} - attrs
        q = made[name]
        # The quantities are read-only properties of the class.
        properties = {n for n, v in vars(getattr(tn, name)).items() if isinstance(v, property)}
        assert attrs == set(q.keys()) == properties
        assert all(vars(getattr(tn, name))[n].fset is None for n in properties)
        # pybind11's own: the class's marker and C++ conduit, and an __init__
        # that refuses (the objects come only from derive and look_angles).
        members = {n for n in vars(getattr(tn, name))
                   if n not in ("__doc__", "__module__", "__init__", "_pybind11_conduit_v1_")
                   and not re.fullmatch(r"__pybind11_module_local_v\d+\w*__", n)}
        assert methods == members - properties


def test_the_stub_signatures_are_the_modules():
    # pybind11's signature lines name every parameter with its default and
    # mark the keyword-only ones with '*'; the stub must say the same.
    for node in stub_tree().body:
        if not isinstance(node, ast.FunctionDef):
            continue
        a = node.args
        defaults = [None] * (len(a.args) - len(a.defaults)) + a.defaults
        stub = [p.arg + (f" = {ast.unparse(d)}" if d is not None else "") for p, d in zip(a.args, defaults)]
        if a.kwonlyargs:
            # (an overload's keyword without a default is the module's None)
            stub += ["*"] + [f"{p.arg} = {ast.unparse(d) if d else None}" for p, d in zip(a.kwonlyargs, a.kw_defaults)]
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
