"""tellurix in a few lines: the time scales and Earth orientation of an instant.

Run:  python examples/quickstart.py
"""
import math

import tellurix


def show(title: str, dt: tellurix.DateTime) -> None:
    """Print every quantity that a DateTime computes for its instant."""
    # TAI-UTC and UT1-UTC are kept inside each DateTime but shown on
    # DateTimeArray only: read them through a one-element array.
    one = tellurix.DateTimeArray([dt])
    print(f"{title}: {dt}  (UTC calendar fields)")
    print(f"  JD  UTC {dt.jd_utc:.9f}   MJD UTC {dt.mjd_utc:.9f}")
    print(f"  JD  UT1 {dt.jd_ut1:.9f}   MJD UT1 {dt.mjd_ut1:.9f}")
    print(f"  JD  TAI {dt.jd_tai:.9f}   MJD TAI {dt.mjd_tai:.9f}")
    print(f"  JD  TT  {dt.jd_tt:.9f}   MJD TT  {dt.mjd_tt:.9f}")
    print(f"  TAI-UTC {one.tai_minus_utc()[0]:.1f} s   UT1-UTC {one.ut1_minus_utc()[0]:+.7f} s")
    print(f"  GMST {dt.gmst:+.12f} rad = {math.degrees(dt.gmst) % 360:.8f} deg  (IAU 1982)")
    print(f"  GAST {dt.gast:+.12f} rad = {math.degrees(dt.gast) % 360:.8f} deg  (IAU 1994)")
    print(f"  pole x_p {dt.px:+.6f} arcsec   y_p {dt.py:+.6f} arcsec  (IERS C04)")


fixed = tellurix.DateTime(2020, 3, 20, 12, 30, 15)
show("fixed instant", fixed)

# One matrix: the terrestrial (ITRF) axes seen in the J2000 frame.  It maps a
# column vector r_J2000 = M @ r_ITRF; a rotation, so M.T @ M = 1.
m = fixed.itrf_to_j2000()
print("  ITRF -> J2000 rotation matrix:")
for row in m:
    print("    [" + "  ".join(f"{x:+.12f}" for x in row) + "]")

print()
# now() reads the system clock as UTC, whatever the host's time zone.  After
# 2023-11-30 the Earth-orientation table has no rows: pole and UT1-UTC then
# hold that last day's values.
show("now", tellurix.now())
