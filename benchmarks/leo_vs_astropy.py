"""A low-Earth-orbit position taken from TEME to ITRF by tellurix and by
astropy, on the first of every month over the built-in Earth-orientation
table, to see what its data give a user.

The position is 6778 km on the TEME x axis.  tellurix: gtod_to_itrf() @
teme_to_gtod(); astropy: the TEME -> ITRS transformation (polar motion
without the TIO locator, GMST 1982 from UT1: the same model), with its IERS
tables read from the installed astropy-iers-data and no download.  With the
same data the two agree to the interpolation of the daily values; what is
left are the ten rows that tellurix pins to its reference values (up to
1.3 mas and 60 us from C04) and differences between the sources.

Needs astropy and astropy-iers-data (pip install ".[test]").
Run:  python benchmarks/leo_vs_astropy.py
"""
import math
import sys
from pathlib import Path

import numpy as np

from astropy.utils import iers

iers.conf.auto_download = False  # the bundled tables only, never the network

import astropy.units as u
import astropy_iers_data
from astropy.coordinates import ITRS, TEME, CartesianRepresentation
from astropy.time import Time

import tellurix

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
import refresh_eop  # noqa: E402  (the boundaries of the sources)

R_TEME_KM = np.array([6778.0, 0.0, 0.0])


def tellurix_itrf_km(dt):
    return dt.gtod_to_itrf() @ (dt.teme_to_gtod() @ R_TEME_KM)


def astropy_itrf_km(times):
    n = len(times)
    teme = TEME(CartesianRepresentation(np.full(n, R_TEME_KM[0]) * u.km, np.zeros(n) * u.km,
                                        np.zeros(n) * u.km), obstime=times)
    return teme.transform_to(ITRS(obstime=times)).cartesian.xyz.to_value(u.km).T


def iso(dt):
    return f"{dt.year:04d}-{dt.month:02d}-{dt.day:02d}T{dt.hour:02d}:{dt.minute:02d}:" \
           f"{dt.second:02d}.{dt.nanosecond:09d}"


def main():
    c04 = refresh_eop.read_c04(astropy_iers_data.IERS_B_FILE)
    finals = refresh_eop.read_finals(astropy_iers_data.IERS_A_FILE)
    last_c04 = max(c04)
    first_predicted = min(m for m in finals if m > last_c04 and finals[m][3])
    last = max(finals)
    print(f"astropy-iers-data {astropy_iers_data.__version__}, astropy {__import__('astropy').__version__}, "
          f"tellurix table to {refresh_eop.iso_date(last)}")

    # The first of every month from 1973 (astropy's combined table begins on
    # 1973-01-02, so from February) to the last predicted month.
    dts = []
    year, month = 1973, 2
    while tellurix.DateTime(year, month, 1).mjd_utc <= last:
        dts.append(tellurix.DateTime(year, month, 1))
        year, month = (year + 1, 1) if month == 12 else (year, month + 1)
    times = Time([iso(dt) for dt in dts], scale="utc")
    ours = np.array([tellurix_itrf_km(dt) for dt in dts])
    theirs = astropy_itrf_km(times)
    diff_m = np.linalg.norm(ours - theirs, axis=1) * 1000
    mjd = np.array([dt.mjd_utc for dt in dts])

    spans = [("IERS 20 C04 (observed)", mjd <= last_c04),
             ("Bulletin A rapid (observed)", (mjd > last_c04) & (mjd < first_predicted)),
             ("Bulletin A predictions", mjd >= first_predicted)]
    print(f"{'span':<30} {'months':>6} {'worst (m)':>10}  {'on':<10} {'median (m)':>10}")
    for name, sel in spans:
        if not sel.any():
            print(f"{name:<30} {0:>6}")
            continue
        k = np.flatnonzero(sel)[np.argmax(diff_m[sel])]
        print(f"{name:<30} {sel.sum():>6} {diff_m[k]:>10.4f}  {str(dts[k]).split()[0]:<10} "
              f"{np.median(diff_m[sel]):>10.4f}")

    now = tellurix.now()
    t_now = Time(iso(now), scale="utc")
    ours_dut1 = tellurix.DateTimeArray([now]).ut1_minus_utc()[0]
    theirs_dut1 = float(t_now.delta_ut1_utc)
    print(f"now() = {now} UTC: UT1-UTC tellurix {ours_dut1:+.7f} s, astropy {theirs_dut1:+.7f} s, "
          f"difference {(ours_dut1 - theirs_dut1) * 1e6:+.2f} us")
    now_m = np.linalg.norm(tellurix_itrf_km(now) - astropy_itrf_km(Time([iso(now)], scale="utc"))[0]) * 1000
    print(f"now(): LEO position difference {now_m:.4f} m")


if __name__ == "__main__":
    main()
