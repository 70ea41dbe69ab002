"""A low-Earth-orbit position taken from TEME to ITRF by tellurix and by
astropy, which reads the same IERS files (the pinned astropy-iers-data, no
download), on the first of every month the built-in table covers.
benchmarks/leo_vs_astropy.py prints the figures."""
import numpy as np
import pytest

import tellurix
from tellurix import DateTime

astropy_iers = pytest.importorskip("astropy.utils.iers")
units = pytest.importorskip("astropy.units")
coordinates = pytest.importorskip("astropy.coordinates")
astropy_time = pytest.importorskip("astropy.time")

R_TEME_KM = np.array([6778.0, 0.0, 0.0])


def iso(dt):
    return f"{dt.year:04d}-{dt.month:02d}-{dt.day:02d}T{dt.hour:02d}:{dt.minute:02d}:{dt.second:02d}"


def predicted_days(iers_data):
    """MJDs of Bulletin A's predictions, the last days of the table."""
    with open(iers_data.IERS_A_FILE) as fh:
        return [int(float(l[7:15])) for l in fh if l[16] == "P"]


@pytest.fixture(scope="module")
def monthly(iers_data):
    """Instants on the first of every month from 1973-02 (astropy's combined
    IERS table begins on 1973-01-02) to the table's last month, with both
    ITRF positions (km) and whether the month is predicted."""
    predicted = predicted_days(iers_data)
    first_predicted, last = predicted[0], predicted[-1]
    dts, year, month = [], 1973, 2
    while DateTime(year, month, 1).mjd_utc <= last:
        dts.append(DateTime(year, month, 1))
        year, month = (year + 1, 1) if month == 12 else (year, month + 1)
    ours = np.array([dt.gtod_to_itrf() @ (dt.teme_to_gtod() @ R_TEME_KM) for dt in dts])
    with astropy_iers.conf.set_temp("auto_download", False):
        t = astropy_time.Time([iso(dt) for dt in dts], scale="utc")
        km = units.km
        teme = coordinates.TEME(coordinates.CartesianRepresentation(
            np.full(len(dts), R_TEME_KM[0]) * km, np.zeros(len(dts)) * km, np.zeros(len(dts)) * km), obstime=t)
        theirs = teme.transform_to(coordinates.ITRS(obstime=t)).cartesian.xyz.to_value(km).T
    is_predicted = np.array([dt.mjd_utc >= first_predicted for dt in dts])
    return np.linalg.norm(ours - theirs, axis=1) * 1000, is_predicted


def test_leo_position_agrees_with_astropy_over_the_whole_table(monthly):
    # Same model (GMST 1982 from UT1, polar motion without s') and the same
    # daily values, interpolated linearly.  What is left: the one-double UT1
    # Julian date here (2**-31 day = 40 us, rounding up to 20 us = 1 cm of
    # the orbit's 0.49 km/s turn), and the ten rows pinned to the reference
    # values, up to 1.3 mas (4.3 cm at 6778 km) and 56 us (2.8 cm) from C04.
    diff_m, predicted = monthly
    assert predicted.sum() >= 12 and (~predicted).sum() > 600
    assert diff_m[~predicted].max() < 0.05
    assert np.median(diff_m[~predicted]) < 0.01
    # Predicted months: Bulletin A's predictions on both sides.
    assert diff_m[predicted].max() < 0.02


def test_now_has_astropys_ut1_minus_utc(iers_data):
    dt = tellurix.now()
    if dt.mjd_utc >= predicted_days(iers_data)[-1]:
        pytest.skip("the clock reads a date past the predictions (astropy refuses it)")
    with astropy_iers.conf.set_temp("auto_download", False):
        t = astropy_time.Time(iso(dt), scale="utc") + dt.nanosecond * 1e-9 * units.s
        theirs = float(t.delta_ut1_utc)
    # Both interpolate the same Bulletin A rows linearly; the instant is
    # the same to the nanosecond, UT1-UTC changes by ~3 ms a day.
    assert tellurix.DateTimeArray([dt]).ut1_minus_utc()[0] == pytest.approx(theirs, abs=1e-9)
