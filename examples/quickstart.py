"""Quick start: one instant
========================

tellurix in a few lines: the time scales and Earth orientation of an instant.

Run:  python examples/quickstart.py
"""
import math

import tellurix


def show(title: str, dt: tellurix.DateTime, eop_source: str) -> None:
    """Print every quantity that a DateTime computes for its instant;
    eop_source says where the table's pole and UT1-UTC for it come from."""
    # TAI-UTC and UT1-UTC are kept inside each DateTime but shown on
    # DateTimeArray only: read them through a one-element array.
    one = tellurix.DateTimeArray([dt])
    print(f"{title}: {dt}  (UTC calendar fields)")
    print(f"  JD  UTC {dt.jd_utc:.9f}   MJD UTC {dt.mjd_utc:.9f}")
    print(f"  JD  UT1 {dt.jd_ut1:.9f}   MJD UT1 {dt.mjd_ut1:.9f}")
    print(f"  JD  TAI {dt.jd_tai:.9f}   MJD TAI {dt.mjd_tai:.9f}")
    print(f"  JD  TT  {dt.jd_tt:.9f}   MJD TT  {dt.mjd_tt:.9f}")
    print(f"  TAI-UTC {one.tai_minus_utc()[0]:.1f} s   UT1-UTC {one.ut1_minus_utc()[0]:+.7f} s  ({eop_source})")
    print(f"  GMST {dt.gmst:+.12f} rad = {math.degrees(dt.gmst) % 360:.8f} deg  (IAU 1982)")
    print(f"  GAST {dt.gast:+.12f} rad = {math.degrees(dt.gast) % 360:.8f} deg  (IAU 1994)")
    print(f"  pole x_p {dt.px:+.6f} arcsec   y_p {dt.py:+.6f} arcsec  ({eop_source})")


fixed = tellurix.DateTime(2020, 3, 20, 12, 30, 15)
show("fixed instant", fixed, "IERS 20 C04")

# One matrix: the terrestrial (ITRF) axes seen in the J2000 frame.  It maps a
# column vector r_J2000 = M @ r_ITRF; a rotation, so M.T @ M = 1.
m = fixed.itrf_to_j2000()
print("  ITRF -> J2000 rotation matrix:")
for row in m:
    print("    [" + "  ".join(f"{x:+.12f}" for x in row) + "]")

print()
# now() reads the system clock as UTC, whatever the host's time zone.  C04
# runs about a month behind the present: the table's rows for recent days are
# IERS Bulletin A's rapid values and, from a few weeks before the table was
# made, its predictions, which run about a year ahead (the README says how
# accurate they are and how to refresh the table).  Past the table's last day
# the pole and UT1-UTC hold that day's values.
show("now", tellurix.now(), "IERS Bulletin A, rapid or predicted")
