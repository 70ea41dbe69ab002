# mypy: allow-untyped-calls
# (the sgp4 package is not annotated throughout.)
"""From a TLE to the ground track
==============================

A satellite's orbit from a two-line element set to the ground: SGP4
positions and velocities in TEME taken to ITRF with tellurix_np, then the
ground track (geodetic latitude, longitude and height on WGS 84, by
tellurix_np.geodetic).

The sgp4 package propagates the TLE over one day every 10 s and returns
NumPy arrays: the two-part Julian dates (jd + fr) and the TEME positions
(km) and velocities (km/s).  tellurix_np.transform takes them as they are:
the instants as the two-part dates, each the nanosecond nearest jd + fr,
and the velocities with the Earth's rotation taken into account.  The same
positions through tellurix alone (a DateTime per instant, the two matrix
lists, numpy.einsum) are timed beside it; they differ by the instants, which
a one-double Julian date holds to some 40 us only.

Run:  python examples/sgp4_to_itrf.py [--step 10] [--hours 24] [--png track.png]

Needs the sgp4 extra: pip install ".[sgp4]"; with --png also matplotlib,
for a map of the ground track.
"""
from __future__ import annotations

import argparse
import math
import sys
import time

import numpy as np
from numpy.typing import NDArray

import tellurix
import tellurix_np

try:
    from sgp4.api import Satrec
except ImportError:
    sys.exit('this example needs the sgp4 package: pip install ".[sgp4]"')

# The International Space Station, as published by CelesTrak (the example
# TLE of the sgp4 package's documentation); epoch 2019-12-09 16:38:29 UTC.
TLE = (
    "1 25544U 98067A   19343.69339541  .00001764  00000-0  38792-4 0  9991",
    "2 25544  51.6439 211.2001 0007417  17.6667  85.6398 15.50103472202482",
)

Array = NDArray[np.float64]


def with_tellurix_only(jd: Array, fr: Array, r_teme: Array) -> Array:
    """TEME to ITRF without tellurix_np: a DateTime per instant (its
    one-double Julian date), the lists of matrices, einsum."""
    arr = tellurix.DateTimeArray([tellurix.jd_to_datetime(float(x)) for x in jd + fr])
    w = np.array(arr.gtod_to_itrf())
    g = np.array(arr.teme_to_gtod())
    r_itrf: Array = np.einsum("nij,nj->ni", w, np.einsum("nij,nj->ni", g, r_teme))
    return r_itrf


def main(argv: list[str]) -> None:
    parser = argparse.ArgumentParser(description="SGP4 states of the ISS to ITRF and its ground track.")
    parser.add_argument("--step", type=float, default=10.0, help="seconds between states (default 10)")
    parser.add_argument("--hours", type=float, default=24.0, help="hours from the TLE epoch (default 24)")
    parser.add_argument("--png", help="draw the ground track into this file (needs matplotlib)")
    args = parser.parse_args(argv)
    if args.step <= 0 or args.hours <= 0:
        parser.error("--step and --hours must be positive")

    sat = Satrec.twoline2rv(*TLE)
    n = int(args.hours * 3600 / args.step) + 1
    jd = np.full(n, sat.jdsatepoch)
    fr = sat.jdsatepochF + np.arange(n) * (args.step / 86400)
    error, r_teme, v_teme = sat.sgp4_array(jd, fr)
    if np.any(error):
        sys.exit(f"sgp4 failed at {np.count_nonzero(error)} instants")
    print(f"ISS (TLE epoch {tellurix_np.derive(sat.jdsatepoch, sat.jdsatepochF).jd_utc:.6f} JD UTC): "
          f"{n} SGP4 states every {args.step:g} s over {args.hours:g} h")

    t0 = time.perf_counter()
    r_itrf, v_itrf = tellurix_np.transform(r_teme, "teme", "itrf", jd, fr, v=v_teme)
    t_arrays = time.perf_counter() - t0
    t0 = time.perf_counter()
    r_tellurix = with_tellurix_only(jd, fr, r_teme)
    t_tellurix = time.perf_counter() - t0
    apart_mm = np.linalg.norm(r_itrf - r_tellurix, axis=1).max() * 1e6
    print(f"tellurix_np.transform: {t_arrays * 1e3:.1f} ms ({t_arrays / n * 1e9:.0f} ns per state), "
          f"positions and velocities")
    print(f"tellurix alone:        {t_tellurix * 1e3:.1f} ms ({t_tellurix / n * 1e9:.0f} ns per state), "
          f"positions only; at most {apart_mm:.2f} mm apart (its instants are one-double Julian dates)")

    speed_inertial = np.linalg.norm(v_teme, axis=1)
    speed_ground = np.linalg.norm(v_itrf, axis=1)
    print(f"speed: {speed_inertial.mean():.3f} km/s inertial (TEME), {speed_ground.mean():.3f} km/s "
          f"relative to the rotating Earth (ITRF)")

    # Geodetic coordinates on WGS 84 (the ellipsoid of ITRF), closed form.
    lat_rad, lon_rad, height = tellurix_np.geodetic(r_itrf)
    lat, lon = np.degrees(lat_rad), np.degrees(lon_rad)
    print()
    print("  minutes   latitude  longitude   height")
    every = max(1, int(round(600 / args.step)))  # every 10 minutes
    for k in range(0, min(n, 10 * every), every):
        print(f"{k * args.step / 60:9.1f} {lat[k]:+10.4f} {lon[k]:+10.4f} {height[k]:8.2f} km")
    print(f"latitude from {lat.min():+.4f} to {lat.max():+.4f} degrees (inclination "
          f"{math.degrees(sat.inclo):.4f}); height from {height.min():.2f} to {height.max():.2f} km")
    if args.png:
        plot_ground_track(lat, lon, height, args)


def plot_ground_track(lat: Array, lon: Array, height: Array, args: argparse.Namespace) -> None:
    """The track on a longitude-latitude map, broken where it crosses the
    antimeridian, its colour the height above WGS 84."""
    import matplotlib

    matplotlib.use("Agg")  # files only, no display needed
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(10, 5.2))
    wraps = np.flatnonzero(np.abs(np.diff(lon)) > 180) + 1
    for lon_part, lat_part in zip(np.split(lon, wraps), np.split(lat, wraps)):
        ax.plot(lon_part, lat_part, color="0.75", lw=0.8, zorder=1)
    dots = ax.scatter(lon, lat, c=height, s=2, cmap="viridis", zorder=2)
    ax.plot(lon[0], lat[0], "o", color="tab:red", label="TLE epoch")
    fig.colorbar(dots, ax=ax, label="height above WGS 84 (km)", shrink=0.85)
    ax.set_xlim(-180, 180)
    ax.set_ylim(-90, 90)
    ax.set_xticks(range(-180, 181, 60))
    ax.set_yticks(range(-90, 91, 30))
    ax.set_xlabel("geodetic longitude (degrees)")
    ax.set_ylabel("geodetic latitude (degrees)")
    ax.set_aspect("equal")
    ax.grid(alpha=0.3)
    ax.legend(loc="lower left", fontsize="small")
    ax.set_title(f"ISS ground track, {args.hours:g} h from the TLE epoch, every {args.step:g} s")
    fig.tight_layout()
    fig.savefig(args.png, dpi=100)
    print(f"wrote {args.png}")


if __name__ == "__main__":
    main(sys.argv[1:])
