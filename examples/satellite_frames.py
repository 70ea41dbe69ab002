"""A state vector through the frame chain
=======================================

A satellite's TEME state vector taken to GTOD, ITRF and J2000.

SGP4 gives positions and velocities in TEME (true equator, mean equinox).
This example takes one TEME state vector through the frame chain::

    J2000 -> MOD -> TOD -> TEME -> GTOD -> ITRF
          IAU 1976 precession, IAU 1980 nutation, equation of the
          equinoxes, Earth rotation (GMST), polar motion

First at the vector's own epoch, where it is compared with the published
values of Vallado et al. (2006), "Revisiting Spacetrack Report #3", AIAA
2006-6753; then at hourly instants over one day made with linspace.  Over
the day the same TEME vector is re-used at every instant: this shows how
the frames turn against each other, not where the satellite goes (there is
no orbit propagation here).  The J2000 direction stays fixed to within the
day's precession and nutation (metres), while the ITRF direction circles
the pole with the Earth, so the angle between the two rises and falls once
per sidereal day (23 h 56 min).

Velocities: TEME and GTOD share their z axis, and GTOD turns with the Earth
at omega = 7.292115146706979e-5 rad/s (Vallado 2013, 3.7), so::

    v_GTOD = R v_TEME - omega x r_GTOD.

The slow turning of the other matrices (precession, nutation and polar
motion, below 1e-11 rad/s) is left out: v_ITRF = (ITRF <- GTOD) v_GTOD and
v_J2000 = (J2000 <- TEME) v_TEME.

Run:  python examples/satellite_frames.py
"""
import math

import numpy as np
from numpy.typing import NDArray

import tellurix

Vector = NDArray[np.float64]

# Vallado et al. (2006), test case 5 (TEME example), epoch 2004-04-06
# 07:51:28.386009 UTC; km and km/s.
EPOCH = tellurix.DateTime(2004, 4, 6, 7, 51, 28, 386009000)
R_TEME = np.array([5094.18016210, 6127.64465950, 6380.34453270])
V_TEME = np.array([-4.746131487, 0.785818041, 5.531931288])

# Their results, km.  They used UT1-UTC -0.4399619 s and the pole
# x_p -0.140682", y_p 0.333309" of an older EOP series; the IERS 20 C04 values
# built into tellurix differ by 0.46 ms in UT1-UTC, 0.27 m of Earth rotation
# at this distance from the axis.  Expect agreement to about a metre.
PUBLISHED = {
    "GTOD": np.array([-1033.47503130, 7901.30558560, 6380.34453270]),
    "ITRF": np.array([-1033.47938300, 7901.29527540, 6380.35659580]),
    "J2000": np.array([5102.50895790, 6123.01140070, 6378.13692820]),
}

OMEGA_EARTH = 7.292115146706979e-5  # rad/s, nominal Earth rotation rate


def teme_to_j2000(tod_to_teme: Vector, mod_to_tod: Vector, j2000_to_mod: Vector) -> Vector:
    """The inverse of J2000 -> MOD -> TOD -> TEME; rotations invert by transposing."""
    return (tod_to_teme @ mod_to_tod @ j2000_to_mod).T


def angle_deg(a: Vector, b: Vector) -> float:
    cos = float(a @ b) / (float(np.linalg.norm(a)) * float(np.linalg.norm(b)))
    return math.degrees(math.acos(max(-1.0, min(1.0, cos))))


def fmt(v: Vector) -> str:
    return "[" + ", ".join(f"{x:+13.6f}" for x in v) + "]"


def at_epoch() -> None:
    dt = EPOCH
    r_gtod = dt.teme_to_gtod() @ R_TEME
    v_gtod = dt.teme_to_gtod() @ V_TEME - np.cross([0.0, 0.0, OMEGA_EARTH], r_gtod)
    w = dt.gtod_to_itrf()
    c = teme_to_j2000(dt.tod_to_teme(), dt.mod_to_tod(), dt.j2000_to_mod())
    states = {
        "TEME": (R_TEME, V_TEME),
        "GTOD": (r_gtod, v_gtod),
        "ITRF": (w @ r_gtod, w @ v_gtod),
        "J2000": (c @ R_TEME, c @ V_TEME),
    }
    print(f"epoch {dt} UTC")
    print(f"{'frame':6} {'position (km)':^45} {'velocity (km/s)':^45}  vs published")
    for frame, (r, v) in states.items():
        diff = ""
        if frame in PUBLISHED:
            diff = f"{np.linalg.norm(r - PUBLISHED[frame]) * 1000.0:6.2f} m"
        print(f"{frame:6} {fmt(r)} {fmt(v)}  {diff}")
    # The whole chain in one matrix agrees with the composition above.
    r_itrf = states["ITRF"][0]
    closure = float(np.linalg.norm(dt.itrf_to_j2000() @ r_itrf - states["J2000"][0]))
    print(f"ITRF -> J2000 in one matrix vs step by step: {closure * 1e6:.3f} mm")


def over_a_day() -> None:
    # 25 instants one hour apart, both ends included.
    day = tellurix.linspace(EPOCH, EPOCH + tellurix.days(1), 25)
    teme_to_gtod = day.teme_to_gtod()
    gtod_to_itrf = day.gtod_to_itrf()
    to_j2000 = [teme_to_j2000(*m) for m in zip(day.tod_to_teme(), day.mod_to_tod(), day.j2000_to_mod())]
    print()
    print("the same TEME vector over one day (positions in km)")
    print(f"{'hour':>5} {'GTOD':^45} {'ITRF':^45} {'J2000':^45} {'angle J2000-ITRF':>17}")
    for i, (jd, g, w, c) in enumerate(zip(day.jd_utc(), teme_to_gtod, gtod_to_itrf, to_j2000)):
        hours = (jd - day[0].jd_utc) * 24.0
        r_gtod = g @ R_TEME
        r_itrf = w @ r_gtod
        r_j2000 = c @ R_TEME
        print(f"{hours:5.1f} {fmt(r_gtod)} {fmt(r_itrf)} {fmt(r_j2000)} {angle_deg(r_j2000, r_itrf):13.6f} deg")


if __name__ == "__main__":
    at_epoch()
    over_a_day()
