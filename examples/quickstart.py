"""tellurix in a few lines: the time scales and Earth orientation of an instant."""
import tellurix

dt = tellurix.DateTime(2020, 3, 20, 12, 30, 15)
print("instant (UTC)      ", dt)
print("JD UTC / UT1       ", dt.jd_utc, dt.jd_ut1)
print("JD TAI / TT        ", dt.jd_tai, dt.jd_tt)
print("GMST / GAST (rad)  ", dt.gmst, dt.gast)
print("pole x, y (arcsec) ", dt.px, dt.py)
one = tellurix.DateTimeArray([dt])
print("TAI-UTC, UT1-UTC(s)", one.tai_minus_utc()[0], one.ut1_minus_utc()[0])
print("ITRF -> J2000\n", dt.itrf_to_j2000())

now = tellurix.now()
print("now (UTC)          ", now, " JD TT", now.jd_tt)
