"""Cross-check of the time scales, Earth-rotation angles and frame matrices
against ERFA (through pyerfa), which implements the same IAU 1976/1980/1982/
1994 models independently.

ERFA is fed the same UTC instant as an exact two-part Julian date (0h of the
civil day plus the fraction of the day) and the module's own TAI-UTC,
UT1-UTC and pole coordinates, so that only the models are compared.
"""
from pathlib import Path

import numpy as np
import pytest

import tellurix
from tellurix import DateTime, DateTimeArray

erfa = pytest.importorskip("erfa")

MAS = np.pi / 180 / 3.6e6  # one milliarcsecond in radians

DATA = Path(__file__).resolve().parents[1] / "data"
# The 27 leap seconds inside the Earth-orientation table (1972-07-01 to
# 2017-01-01), and the table's last day.
LEAP_DAYS = [tellurix.jd_to_datetime(jd) for jd in
             np.loadtxt(DATA / "leap_seconds.csv", delimiter=",", skiprows=1)[1:, 0]]
LAST_TABLE_DAY = tellurix.jd_to_datetime(
    float((DATA / "eop_daily.csv").read_text().rsplit("\n", 2)[-2].split(",")[0]) + 2400000.5)
# Far from J2000 (|T| up to 2 centuries) and outside the table.  Beyond that
# the ERFA arguments l and l' (quadratic and cubic in T) and ours (linear in
# T, as in the series' own definition) part by more than 0.1 mas at |T| ~ 5.
FAR = [DateTime(y, 3, 1, 7, 30) for y in (1800, 1850, 1900, 1950, 2050, 2100, 2150, 2200)]


def day_before(dt, *time):
    """The given time of day on the civil day before dt, with proper calendar fields."""
    prev = tellurix.jd_to_datetime(dt.jd_utc - 0.5)
    return DateTime(prev.year, prev.month, prev.day, *time)


class Instants:
    """The instants with every value needed on both sides, as NumPy arrays."""

    def __init__(self, dts):
        arr = DateTimeArray(dts)
        f = np.array([(d.year, d.month, d.day, d.hour, d.minute, d.second, d.nanosecond) for d in dts])
        self.ymd = f[:, 0], f[:, 1], f[:, 2]
        djm0, djm = erfa.cal2jd(*self.ymd)
        self.d1 = djm0 + djm  # exact: 0h UTC of the civil day
        self.frac = (((f[:, 6] / 1e9 + f[:, 5]) / 60 + f[:, 4]) / 60 + f[:, 3]) / 24
        self.tai_minus_utc = np.array(arr.tai_minus_utc())
        self.ut1_minus_utc = np.array(arr.ut1_minus_utc())
        self.tt2 = self.frac + (self.tai_minus_utc + 32.184) / 86400
        self.ut12 = self.frac + self.ut1_minus_utc / 86400
        self.px, self.py = np.array(arr.px()), np.array(arr.py())
        self.gmst, self.gast = np.array(arr.gmst()), np.array(arr.gast())
        for name in ("gtod_to_itrf", "teme_to_gtod", "tod_to_teme", "mod_to_tod", "j2000_to_mod",
                     "itrf_to_j2000"):
            setattr(self, name, np.array(getattr(arr, name)()))


@pytest.fixture(scope="module")
def sweep():
    # 1200 instants spread over the table at odd times of day, the instants
    # around every leap second in it, and a few far from J2000.
    arr = tellurix.linspace(DateTime(1972, 1, 1, 0, 17), LAST_TABLE_DAY, 1200)
    dts = [arr[i] for i in range(len(arr))]
    for step in LEAP_DAYS:
        dts += [day_before(step, 12), day_before(step, 23, 59, 59), step]
    return Instants(dts + FAR)


@pytest.fixture(scope="module")
def near(sweep):
    """Mask of the instants of the table's years, where ERFA's TAI-UTC is firm."""
    return (sweep.ymd[0] >= 1972) & (sweep.ymd[0] <= LAST_TABLE_DAY.year)


def test_tai_minus_utc_equals_erfa_dat(sweep, near):
    got = sweep.tai_minus_utc[near]
    want = erfa.dat(*(a[near] for a in sweep.ymd), sweep.frac[near])
    assert np.array_equal(got, want)


@pytest.mark.filterwarnings("ignore::erfa.ErfaWarning")  # "dubious year" beyond ERFA's release
def test_tai_minus_utc_equals_erfa_dat_since_1972():
    arr = tellurix.linspace(DateTime(1972, 1, 1, 0, 0, 1), DateTime(2030, 1, 1), 3000)
    # Every step day at 0h and one second before, ERFA being the judge; but
    # not before 1972-01-01, where ERFA gives the drifting pre-1972 UTC and
    # the module keeps the first row's 10 s.
    steps = np.loadtxt(Path(__file__).resolve().parents[1] / "data" / "leap_seconds.csv",
                       delimiter=",", skiprows=1)[:, 0]
    edges = [tellurix.jd_to_datetime(jd) for jd in steps]
    edges += [day_before(dt, 23, 59, 59) for dt in edges[1:]]
    s = Instants([arr[i] for i in range(len(arr))] + edges)
    assert np.array_equal(s.tai_minus_utc, erfa.dat(*s.ymd, s.frac))


def test_mean_obliquity_matches_erfa_obl80(sweep, nutation_angles):
    eps, _, _ = nutation_angles(sweep.mod_to_tod)
    want = erfa.obl80(sweep.d1, sweep.tt2)
    # The constant term is 23.43929111 degrees, which is 84381.447996", 4e-6"
    # (1.94e-11 rad) below the IAU 1980 value 84381.448" that ERFA uses.  With
    # that offset the two agree to rounding: the T terms are the same
    # coefficients, a one-double TT date moves T by 1e-14 century (~1e-18 rad
    # of obliquity), and the angle read back from the matrix carries ~1e-16.
    offset = 4e-6 / 206264.80624709636
    assert np.abs(eps - want).max() < 2e-11
    assert np.abs(eps - (want - offset)).max() < 5e-16


def test_nutation_matches_erfa_nut80(sweep, nutation_angles):
    _, dpsi, deps = nutation_angles(sweep.mod_to_tod)
    want_dpsi, want_deps = erfa.nut80(sweep.d1, sweep.tt2)
    # Same 106 terms; the fundamental arguments differ (ours: l, l' linear in
    # days, F, D, Omega from Simon et al. 1994; ERFA: the IAU 1980 cubics),
    # which moves the sums by a few hundredths of a milliarcsecond.
    assert np.abs(dpsi - want_dpsi).max() < 0.1 * MAS
    assert np.abs(deps - want_deps).max() < 0.1 * MAS


def test_gmst_matches_erfa_gmst82(sweep, near):
    want = erfa.gmst82(sweep.d1, sweep.ut12)
    diff = np.remainder(sweep.gmst - want + np.pi, 2 * np.pi) - np.pi
    # The module forms GMST from the exact day and time of day, as ERFA does
    # from its two parts: the same polynomial, each side rounding its sum of
    # some 2e6 s (T <= 0.25) to 2.3e-10 s, 1.7e-14 rad.  ERFA turns that sum
    # into some 140 rad before reducing it (rounded to 1.4e-14 rad, and
    # 5e-15 rad from 20 turns of the rounded 2 pi); 7.9e-14 rad at most was
    # seen.  Two centuries out the sum is 1.7e7 s, rounded to 1.9e-9 s
    # (1.4e-13 rad) on either side.
    assert np.abs(diff[near]).max() < 1e-13
    assert np.abs(diff).max() < 5e-13


def test_equation_of_the_equinoxes_matches_erfa_eqeq94(sweep):
    want = erfa.eqeq94(sweep.d1, sweep.tt2)
    # dpsi cos(eps) plus the same node terms; ERFA's dpsi and node argument
    # differ by the < 0.05 mas of the fundamental arguments (see nut80).
    assert np.abs((sweep.gast - sweep.gmst) - want).max() < 0.1 * MAS


def test_j2000_to_mod_matches_erfa_pmat76(sweep):
    # The same IAU 1976 polynomials for zeta, z, theta from J2000.0; only the
    # one-double TT date (1e-14 century) and rounding differ, ~1e-16.
    assert np.abs(sweep.j2000_to_mod - erfa.pmat76(sweep.d1, sweep.tt2)).max() < 1e-12


def test_mod_to_tod_matches_erfa_numat(sweep):
    dpsi, deps = erfa.nut80(sweep.d1, sweep.tt2)
    want = erfa.numat(erfa.obl80(sweep.d1, sweep.tt2), dpsi, deps)
    # Elements move by about the difference of the angles: up to 0.05 mas
    # (2.4e-10 rad) of nutation, plus the 1.9e-11 rad of the obliquity's
    # constant term.
    assert np.abs(sweep.mod_to_tod - want).max() < 1e-9


def test_gtod_to_itrf_matches_erfa_pom00(sweep):
    # IERS Conventions polar motion with s' = 0, both from the same pole
    # coordinates: only the rounding of ~1e-6 rad sines and cosines differs.
    want = erfa.pom00(sweep.px * erfa.DAS2R, sweep.py * erfa.DAS2R, 0.0)
    assert np.abs(sweep.gtod_to_itrf - want).max() < 1e-15


def test_itrf_to_j2000_matches_the_erfa_chain(sweep):
    d1, tt2 = sweep.d1, sweep.tt2
    dpsi, deps = erfa.nut80(d1, tt2)
    nut = erfa.numat(erfa.obl80(d1, tt2), dpsi, deps)
    gast = erfa.gmst82(d1, sweep.ut12) + erfa.eqeq94(d1, tt2)
    pom = erfa.pom00(sweep.px * erfa.DAS2R, sweep.py * erfa.DAS2R, 0.0)
    j2000_to_itrf = pom @ erfa.rz(gast, np.eye(3)) @ nut @ erfa.pmat76(d1, tt2)
    # TEME leaves out the complementary terms of the equation of the
    # equinoxes (up to 1.31e-8 rad about z), and the nutation angles differ
    # by up to 0.05 mas (2.4e-10 rad).
    got = np.swapaxes(sweep.itrf_to_j2000, 1, 2)
    assert np.abs(got - j2000_to_itrf).max() < 1.4e-8
