# mypy: allow-untyped-calls
# (the sgp4 package is not annotated throughout.)
"""A day of passes over a ground station
=====================================

A day of passes of a satellite over a ground station: rise, culmination
and set above a 10 degree mask, the highest elevation and the range rate
at rise (for Doppler), and a sky plot of the tracks.

The TLE goes through the sgp4 package (TEME positions and velocities) and
tellurix_np.passes finds every pass, the one already in progress at the
TLE's epoch included (marked "in progress"); tellurix_np.transform and
tellurix_np.look_angles then give the range rate at each rise and the
tracks of the plot.  Geometric directions: no refraction, no light time.

Run:  python examples/passes.py [--png passes.png] [--hours 24]

Needs the sgp4 extra (pip install ".[sgp4]"), and matplotlib for the plot.
"""
from __future__ import annotations

import argparse
import math
import sys
from typing import cast

import numpy as np
from numpy.typing import NDArray

import tellurix_np as tn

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
# The ground station: ESA's operations centre at Darmstadt, geodetic on WGS 84.
STATION = "Darmstadt"
STATION_LAT = math.radians(49.8713)
STATION_LON = math.radians(8.6227)
STATION_HEIGHT_KM = 0.144
MASK = math.radians(10.0)

Array = NDArray[np.float64]


def view(sat: Satrec, jd: Array, fr: Array) -> tn.LookAngles:
    """How the station sees the satellite at the two-part UTC Julian dates
    jd + fr, with the rates."""
    error, r_teme, v_teme = sat.sgp4_array(jd, fr)
    if np.any(error):
        sys.exit(f"sgp4 failed at {np.count_nonzero(error)} instants")
    r_itrf, v_itrf = tn.transform(r_teme, "teme", "itrf", jd, fr, v=v_teme)
    return tn.look_angles(r_itrf, STATION_LAT, STATION_LON, STATION_HEIGHT_KM, v=v_itrf)


def utc_text(t: NDArray[np.datetime64]) -> list[str]:
    return [str(x).replace("T", " ")[:19] for x in t.astype("datetime64[s]")]


def main(argv: list[str]) -> None:
    parser = argparse.ArgumentParser(description="A day of ISS passes over a ground station, with a sky plot.")
    parser.add_argument("--png", default="passes.png", help="where to save the sky plot (default passes.png)")
    parser.add_argument("--hours", type=float, default=24.0, help="hours from the TLE epoch (default 24)")
    args = parser.parse_args(argv)
    if args.hours <= 0:
        parser.error("--hours must be positive")

    sat = Satrec.twoline2rv(*TLE)
    start = sat.jdsatepoch + sat.jdsatepochF
    p = tn.passes(sat.sgp4_array, STATION_LAT, STATION_LON, STATION_HEIGHT_KM, start, start + args.hours / 24,
                  min_elevation=MASK)
    print(f"ISS over {STATION} ({math.degrees(STATION_LAT):.4f} N, {math.degrees(STATION_LON):.4f} E, "
          f"{STATION_HEIGHT_KM * 1000:.0f} m): {args.hours:g} h from the TLE epoch, mask "
          f"{math.degrees(MASK):g} degrees")
    count = len(p)
    if count == 0:
        print("no pass above the mask")
    # The range rate at each rise, from the states there.
    day = (p.rise - np.datetime64("1970-01-01T00:00", "ns")) / np.timedelta64(86400, "s")
    jd = np.floor(day) + 2440587.5
    at_rise = view(sat, jd, day - np.floor(day))

    print()
    print("pass  rise (UTC)           culmination (UTC)    set (UTC)            max el  az rise  "
          "range rate at rise")
    rise_t, top_t, set_t = utc_text(p.rise), utc_text(p.culmination), utc_text(p.set)
    for i in range(count):
        note = "  in progress at the epoch" if p.starts_before[i] else ""
        note += "  still up at the end" if p.ends_after[i] else ""
        print(f"{i + 1:4d}  {rise_t[i]}  {top_t[i]}  {set_t[i]}  {math.degrees(p.max_elevation[i]):5.2f}  "
              f"{math.degrees(p.rise_azimuth[i]):7.2f}  {at_rise.range_rate[i]:+8.4f} km/s{note}")
    durations = (p.set - p.rise) / np.timedelta64(1, "s")
    if count:
        print(f"{count} passes, {durations.sum() / 60:.1f} minutes above the mask in all; the longest "
              f"{durations.max() / 60:.1f} minutes")

    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from matplotlib.projections.polar import PolarAxes
    except ImportError:
        print("matplotlib is not installed: no sky plot")
        return
    fig = plt.figure(figsize=(6, 6))
    ax = cast(PolarAxes, fig.add_subplot(projection="polar"))
    ax.set_theta_zero_location("N")
    ax.set_theta_direction(-1)  # azimuth from north through east
    for i in range(count):
        t = np.linspace(day[i], day[i] + durations[i] / 86400, 200)
        track = view(sat, np.floor(t) + 2440587.5, t - np.floor(t))
        ax.plot(track.azimuth, 90 - np.degrees(track.elevation), label=f"pass {i + 1}")
    ax.set_rlim(0, 90 - math.degrees(MASK))
    ax.set_yticks([10, 30, 50, 70])
    ax.set_yticklabels(["80", "60", "40", "20"])
    ax.set_title(f"ISS over {STATION}, elevation above {math.degrees(MASK):g} degrees")
    if count:
        ax.legend(loc="lower left", fontsize="small")
    fig.savefig(args.png, dpi=100)
    print(f"wrote {args.png}")


if __name__ == "__main__":
    main(sys.argv[1:])
