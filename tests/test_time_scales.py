"""UT1, TAI and TT dates, GMST (IAU 1982), the IAU 1980 nutation angles and
GAST (IAU 1994 equation of the equinoxes).

dpsi, deps, the mean obliquity and t_tt are not attributes of DateTime; they
are read back from the matrices mod_to_tod and tod_to_teme, or from jd_tt.
"""
import math
from fractions import Fraction

import numpy as np
import pytest

import tellurix
from tellurix import DateTime, DateTimeArray

TT_MINUS_TAI_DAYS = 0.00037249999999999995  # 32.184 s
ARCSEC_PER_RADIAN = 206264.80624709636


def sig13(x):
    """x rounded to 13 significant digits."""
    return float(f"{x:.12e}")


def sig8(x):
    return float(f"{x:.7e}")


def table_values(dt):
    a = DateTimeArray([dt])
    return a.tai_minus_utc()[0], a.ut1_minus_utc()[0]


def gmst_iau1982(dt, ut1_minus_utc):
    """GMST (rad) of the IAU 1982 polynomial at dt's exact UT1 instant: the
    whole turns of its day taken out exactly, the operations in the order
    the module uses, fmod (the sign of the polynomial) in exact arithmetic."""
    jd_0h = DateTime(dt.year, dt.month, dt.day).jd_utc  # exact: a whole number and a half
    seconds = ((dt.hour * 3600 + dt.minute * 60) + dt.second) + dt.nanosecond / 1e9
    ut1_seconds = seconds + ut1_minus_utc
    days_0h = jd_0h - 2451545.0
    t = (days_0h + ut1_seconds / 86400) / 36525
    s = ((8640184.812866 * t + 0.093104 * (t * t)) - 6.2e-6 * (t * t * t)) + (ut1_seconds + (67310.54841 - 43200.0))
    # g = 67310.54841 + 3164400184.812866 T + ... = 86400 (days_0h + 0.5) + s
    g = 86400 * Fraction(days_0h + 0.5) + Fraction(s)
    turns = abs(g) // 86400
    remainder = float(g - 86400 * turns if g >= 0 else g + 86400 * turns)
    return (remainder / 86400 * 2) * math.pi


def node_longitude(t):
    """Mean longitude of the Moon's node (rad), IERS Conventions 2003 quartic."""
    return ((((0.007702 * (t * t) + (7.4722 * t - 6962890.5431)) - 0.00005939 * (t * t * t)) * t)
            + 450160.398036) / ARCSEC_PER_RADIAN


def complementary_terms(t):
    om = node_longitude(t)
    return 1.279908118129175e-08 * math.sin(om) + 3.0543261909900767e-10 * math.sin(2 * om)


def t_tt(dt):
    return (dt.jd_tt - 2451545.0) / 36525


def test_j2000_noon():
    dt = DateTime(2000, 1, 1, 12)
    assert table_values(dt) == (32.0, 0.3550395)
    assert dt.jd_utc == 2451545.0
    assert dt.jd_ut1 == 2451545.0000041095
    assert dt.jd_tai == 2451545.00037037
    assert dt.jd_tt == 2451545.0007428704
    assert dt.mjd_tt == 51544.50074287037
    assert t_tt(dt) == 2.033868262736786e-08
    # GMST of the exact UT1 instant 12:00:00.3550395, as ERFA's gmst82 gives
    # it from a two-part date (to 2e-15 rad).  The one-double jd_ut1 above
    # is 18 us off that instant, and GMST formed from it 4.894987104021.
    assert sig13(dt.gmst) == 4.894987102715


def test_j2000_noon_nutation_and_obliquity(nutation_angles):
    dt = DateTime(2000, 1, 1, 12)
    eps, dpsi, deps = nutation_angles(dt.mod_to_tod())
    # The angles come back from the matrix to ~1e-16 rad, far below the
    # last digit quoted for each.
    assert sig13(eps) == 0.4090928041983
    assert sig8(dpsi) == -6.7502385e-05
    assert sig8(deps) == -2.7992299e-05
    # GAST carries the same dpsi: the equation of the equinoxes dpsi cos(eps)
    # plus the two node terms with the node longitude 2.182438510042 rad.
    # dpsi is quoted to 8 digits (+-5e-13 rad), which bounds the agreement.
    eqeq = (math.cos(0.4090928041983) * -6.7502385e-05 + 1.279908118129175e-08 * math.sin(2.182438510042)
            + 3.0543261909900767e-10 * math.sin(2 * 2.182438510042))
    assert dt.gast - dt.gmst == pytest.approx(eqeq, rel=0, abs=6e-13)


def test_j2000_midnight():
    dt = DateTime(2000, 1, 1)
    assert dt.jd_ut1 == 2451544.500004114
    assert t_tt(dt) == -1.366891525303314e-05
    assert sig13(dt.gmst) == 1.744793085198  # (1.744793083867 from the one-double jd_ut1)


@pytest.mark.parametrize("minute, sign, about", [(21, -1, -0.00094), (22, 1, 0.0034)])
def test_gmst_keeps_the_sign_of_its_polynomial(minute, sign, about):
    # fmod keeps the sign: GMST is in (-2pi, 0] before ~1999-12-31T17:21 UT1.
    g = DateTime(1999, 12, 31, 17, minute).gmst
    assert np.sign(g) == sign
    assert g == pytest.approx(about, rel=0.05)


# For these two dates published worked values quote a UT1-UTC that differs
# from our IERS 20 C04 row by 9 to 14 microseconds, so the exact expectation
# is computed from our row.  The published GMST, formed from a one-double
# UT1 Julian date (steps of 2**-31 day = 40 us = 2.94e-9 rad) and that
# UT1-UTC, holds to 3e-9 rad.
@pytest.mark.parametrize("fields, tai, ut1, gmst_quoted, node", [
    ((1995, 6, 1), 29.0, -0.0030322, -1.937168090565, None),
    ((2020, 3, 20), 37.0, -0.2202511, 3.106459926945, -4.641520331046),
])
def test_gmst_from_the_table_row(fields, tai, ut1, gmst_quoted, node):
    dt = DateTime(*fields)
    assert table_values(dt) == (tai, ut1)
    assert dt.gmst == gmst_iau1982(dt, ut1)
    assert dt.gmst == pytest.approx(gmst_quoted, rel=0, abs=3e-9)
    if node is not None:
        assert sig13(node_longitude(t_tt(dt))) == node


@pytest.fixture(scope="module", params=["eop-range", "centuries"])
def sweep(request):
    if request.param == "eop-range":
        return tellurix.linspace(DateTime(1990, 1, 1, 1, 2, 3), DateTime(2025, 6, 30, 22), 1500)
    return tellurix.linspace(DateTime(1700, 3, 1, 5), DateTime(2300, 11, 1, 19), 400)


def test_time_scales_follow_the_table_values_exactly(sweep):
    # Every date adds its offset in days to the UTC date; the MJDs add the
    # same offset to mjd_utc.  No library function intervenes: exact.
    jd, mjd = np.array(sweep.jd_utc()), np.array(sweep.mjd_utc())
    tai = np.array(sweep.tai_minus_utc()) / 86400
    ut1 = np.array(sweep.ut1_minus_utc()) / 86400
    assert np.array_equal(mjd, jd - 2400000.5)
    assert np.array_equal(sweep.jd_ut1(), ut1 + jd)
    assert np.array_equal(sweep.mjd_ut1(), ut1 + mjd)
    assert np.array_equal(sweep.jd_tai(), jd + tai)
    assert np.array_equal(sweep.mjd_tai(), mjd + tai)
    assert np.array_equal(sweep.jd_tt(), (jd + tai) + TT_MINUS_TAI_DAYS)
    assert np.array_equal(sweep.mjd_tt(), (mjd + tai) + TT_MINUS_TAI_DAYS)


def test_gmst_is_the_iau1982_polynomial_exactly(sweep):
    # Only fmod (exact) intervenes, so the result is reproducible to the bit.
    ut1 = sweep.ut1_minus_utc()
    assert sweep.gmst() == [gmst_iau1982(sweep[i], ut1[i]) for i in range(len(sweep))]


def test_gast_is_gmst_plus_the_equation_of_the_equinoxes(sweep, nutation_angles):
    eps, dpsi, _ = nutation_angles(sweep.mod_to_tod())
    t = (np.array(sweep.jd_tt()) - 2451545.0) / 36525
    comp = np.array([complementary_terms(x) for x in t])
    gmst, gast = np.array(sweep.gmst()), np.array(sweep.gast())
    # Not reduced to any interval: gast - gmst is the small equation itself.
    # The angles read back from the matrix carry ~1e-16 rad; gast and gmst
    # (|x| < 2 pi) are each rounded to half an ulp, 4.4e-16.
    assert np.abs(gast - (np.cos(eps) * dpsi + gmst + comp)).max() < 1.5e-15
    # TEME leaves the two node terms out: tod_to_teme is R3(dpsi cos eps).
    teme = np.array(sweep.tod_to_teme())
    assert np.abs(teme[:, 0, 1] - np.sin(dpsi * np.cos(eps))).max() < 1e-19
