"""The frame chain J2000 -> MOD -> TOD -> TEME -> GTOD -> ITRF: rotation
matrices M with r_to = M r_from, built afresh from the stored fields.
"""
import math

import numpy as np
import pytest

import tellurix
from tellurix import DateTime

STEPS = ["gtod_to_itrf", "teme_to_gtod", "tod_to_teme", "mod_to_tod", "j2000_to_mod"]
ALL = STEPS + ["itrf_to_j2000"]
ARCSEC = math.pi / 180 / 3600
# A product of up to five rotations, each element a short sum of rounded
# products: the composite carries a few 1e-16 per factor.
ROUNDING = 2e-15


def r1(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[1, 0, 0], [0, c, s], [0, -s, c]])


def r2(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]])


def r3(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])


@pytest.fixture(scope="module")
def instants():
    # Inside the Earth-orientation table, far outside it and around J2000.
    arr = tellurix.linspace(DateTime(1972, 1, 1, 2), DateTime(2027, 11, 30, 5), 150)
    return [arr[i] for i in range(len(arr))] + [
        DateTime(1800, 1, 1), DateTime(1900, 6, 15, 3), DateTime(2000, 1, 1, 12),
        DateTime(2100, 2, 28, 23, 59, 59), DateTime(2200, 12, 31)]


@pytest.mark.parametrize("name", ALL)
def test_returns_a_new_writable_float64_array(name):
    dt = DateTime(2020, 3, 20)
    a, b = getattr(dt, name)(), getattr(dt, name)()
    assert isinstance(a, np.ndarray) and a.dtype == np.float64 and a.shape == (3, 3)
    assert a.flags.writeable and a.flags.f_contiguous
    assert not np.shares_memory(a, b)


@pytest.mark.parametrize("name", ALL)
def test_every_matrix_is_a_proper_rotation(name, instants):
    m = np.array([getattr(dt, name)() for dt in instants])
    assert np.abs(m @ np.swapaxes(m, 1, 2) - np.eye(3)).max() < ROUNDING
    assert np.abs(np.linalg.det(m) - 1).max() < ROUNDING


def test_itrf_to_j2000_is_the_chain_taken_backwards(instants):
    written = DateTime(2010, 5, 5, 5)
    written.px, written.py, written.gmst = 0.1, 0.3, 1.0  # the composite reads the fields too
    for dt in instants + [written]:
        w, g, e, n, p = (getattr(dt, s)() for s in STEPS)
        c = dt.itrf_to_j2000()
        assert np.abs(c - p.T @ n.T @ e.T @ g.T @ w.T).max() < ROUNDING
        assert np.abs(c @ (w @ g @ e @ n @ p) - np.eye(3)).max() < ROUNDING


def test_repeated_calls_are_equal_and_independent():
    dt = DateTime(2020, 3, 20, 12, 30, 15)
    first = {s: getattr(dt, s)() for s in ALL}
    for s in reversed(ALL):  # every other matrix built in between
        getattr(dt, s)()
    for s in ALL:
        assert np.array_equal(getattr(dt, s)(), first[s])


@pytest.mark.parametrize("name", ALL)
def test_writing_into_a_returned_array_changes_nothing(name):
    dt = DateTime(2020, 3, 20, 12, 30, 15)
    reference = DateTime(2020, 3, 20, 12, 30, 15)
    m = getattr(dt, name)()
    m[:] = 7.0
    for s in ALL:
        assert np.array_equal(getattr(dt, s)(), getattr(reference, s)())
    assert (dt.gmst, dt.gast, dt.px, dt.py, dt.jd_tt) == (
        reference.gmst, reference.gast, reference.px, reference.py, reference.jd_tt)


def test_precession_vanishes_at_j2000():
    # At 2000-01-01 12:00 UTC, T is 2.0e-8 century of TT (64.184 s after
    # J2000.0), so the precession angles are ~1e-10 rad, not zero: to first
    # order M = I + [[0, -(zeta + z), -theta], [zeta + z, 0, 0], [theta, 0, 0]].
    dt = DateTime(2000, 1, 1, 12)
    t = (dt.jd_tt - 2451545.0) / 36525
    zeta_plus_z, theta = 2 * 2306.2181 * t * ARCSEC, 2004.3109 * t * ARCSEC
    m = dt.j2000_to_mod()
    first_order = np.array([[0, -zeta_plus_z, -theta], [zeta_plus_z, 0, 0], [theta, 0, 0]])
    # Second-order terms are ~theta**2 ~ 4e-20; T**2 terms are 1e-16 relative.
    assert np.abs(m - np.eye(3) - first_order).max() < 1e-18


def test_tod_to_teme_at_j2000():
    # R3(dpsi cos eps) with dpsi -6.7502385e-05 rad, eps 0.4090928041983 rad:
    # an angle of -6.1932228e-05 rad (quoted to 8 digits).
    m = DateTime(2000, 1, 1, 12).tod_to_teme()
    angle = math.asin(m[0, 1])
    assert angle == pytest.approx(-6.1932228e-05, rel=0, abs=5e-13)
    assert m[1, 0] == -m[0, 1]
    assert m[0, 0] == m[1, 1] == math.cos(angle)
    assert (m[2, 2], m[0, 2], m[1, 2], m[2, 0], m[2, 1]) == (1, 0, 0, 0, 0)


def test_teme_to_gtod_uses_the_stored_gmst():
    dt = DateTime(2020, 3, 20)
    # Its sine and cosine within 1.73 units in the last place of the exact
    # value (1.2e-16 near 1 against the C library's):
    # a Cody-Waite reduction and fdlibm's kernels, the same for every
    # rotation of the chain, one instant or many at once.
    assert np.abs(dt.teme_to_gtod() - r3(dt.gmst)).max() <= 1.2e-16
    dt.gmst = math.pi / 2  # a written value is used as it is
    assert dt.teme_to_gtod().tolist() == [[6.123233995736766e-17, 1, 0], [-1, 6.123233995736766e-17, 0],
                                          [0, 0, 1]]
    dt.gmst = 0.0
    assert np.array_equal(dt.teme_to_gtod(), np.eye(3))


def test_earth_rotation_differs_from_gast_by_the_complementary_terms(instants):
    # TEME omits the complementary terms 0.00264" sin(Om) + 0.000063" sin(2 Om)
    # of the IAU 1994 equation of the equinoxes (IERS Conventions 1996), at
    # most 1.3105e-8 rad.  Om, the mean longitude of the Moon's node, comes
    # from ERFA (faom03); the IAU 1980 Om of ERFA's eqeq94 differs from it by
    # under 1", which moves the terms by under 1e-16 rad.  The difference
    # itself is exact to a few units of 8.9e-16 rad (the spacing of doubles
    # near 2 pi): the rounding of gast's sums, of the angle read back from
    # the matrix and of the subtraction.
    erfa = pytest.importorskip("erfa")
    for dt in instants:
        m = dt.teme_to_gtod() @ dt.tod_to_teme()
        assert np.abs(m[2]).tolist() == [0, 0, 1]
        angle = math.atan2(m[0, 1], m[0, 0])
        diff = math.remainder(dt.gast - angle, 2 * math.pi)
        assert abs(diff) <= 1.3105e-8 + 1e-15
        om = erfa.faom03((dt.jd_tt - 2451545.0) / 36525.0)
        complementary = (0.00264 * math.sin(om) + 0.000063 * math.sin(2 * om)) * ARCSEC
        assert diff == pytest.approx(complementary, rel=0, abs=4e-15)


def test_polar_motion_zero_is_the_identity():
    dt = DateTime(2020, 3, 20)
    dt.px = dt.py = 0.0
    assert np.array_equal(dt.gtod_to_itrf(), np.eye(3))


@pytest.mark.parametrize("px, py", [(0.1, 0.3), (-0.2, 0.5), (0.3, -0.05)])
def test_polar_motion_puts_the_pole_at_x_minus_y(px, py):
    # px, py are the coordinates of the celestial intermediate pole in the
    # terrestrial frame (IERS Conventions): R1(-y_p) R2(-x_p), the transpose
    # of the IERS W (ERFA pom00), carries the GTOD z axis to
    # (sin x_p, -sin y_p cos x_p, cos x_p cos y_p), i.e. to (x_p, -y_p, 1) to
    # first order.
    dt = DateTime(2020, 3, 20)
    dt.px, dt.py = px, py
    xp, yp = px / 3600 * math.pi / 180, py / 3600 * math.pi / 180
    w = dt.gtod_to_itrf()
    pole = w @ [0.0, 0.0, 1.0]
    # sin and cos of 1e-6 rad, rounded by two libraries: 1 ulp each.
    assert pole == pytest.approx([math.sin(xp), -math.sin(yp) * math.cos(xp), math.cos(xp) * math.cos(yp)],
                                 rel=4e-16, abs=0)
    assert np.abs(w - r1(-yp) @ r2(-xp)).max() < 3e-16


def test_polar_motion_of_the_worked_example():
    dt = DateTime(2000, 1, 1)
    dt.px, dt.py = 0.1, 0.3
    pole = dt.gtod_to_itrf() @ [0.0, 0.0, 1.0]
    assert pole == pytest.approx([4.848137e-7, -1.454441e-6, 1.0], rel=1e-6)
