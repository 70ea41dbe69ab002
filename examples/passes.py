# mypy: allow-untyped-calls
# (the sgp4 package is not annotated throughout.)
"""A day of passes over a ground station
=====================================

A day of passes of a satellite over a ground station: rise, culmination
and set above a 10 degree mask, the highest elevation and the range rate
at rise (for Doppler), and a sky plot of the tracks.

The TLE goes through the sgp4 package (TEME positions and velocities),
tellurix_np.transform takes the states to ITRF, and tellurix_np.look_angles
gives the azimuth, elevation, range and their rates from the station on
WGS 84.  The passes are found by sampling every --step seconds, then
refined by bisection: rise and set where the elevation crosses the mask,
culmination where the elevation rate changes sign.  Geometric directions:
no refraction, no light time.

Run:  python examples/passes.py [--png passes.png] [--hours 24] [--step 30]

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


def bisect(sat: Satrec, jd: float, lo: Array, hi: Array, above: bool, quantity: str, level: float) -> Array:
    """The day fractions in [lo, hi] where quantity crosses level, found
    together by bisection (to some 10 us): `above` says on which side of the
    level lo lies."""
    lo, hi = lo.copy(), hi.copy()
    for _ in range(22):  # a sampling step of 30 s / 2^22: 7 us
        mid = 0.5 * (lo + hi)
        side = view(sat, np.full(mid.shape, jd), mid)[quantity] > level
        at_lo = side == above
        lo = np.where(at_lo, mid, lo)
        hi = np.where(at_lo, hi, mid)
    return 0.5 * (lo + hi)


def utc_text(jd: float, fr: Array) -> list[str]:
    q = tn.derive(np.full(fr.shape, jd), fr)
    return [f"{q.year[i]:04d}-{q.month[i]:02d}-{q.day[i]:02d} {q.hour[i]:02d}:{q.minute[i]:02d}:{q.second[i]:02d}"
            for i in range(fr.size)]


def main(argv: list[str]) -> None:
    parser = argparse.ArgumentParser(description="A day of ISS passes over a ground station, with a sky plot.")
    parser.add_argument("--png", default="passes.png", help="where to save the sky plot (default passes.png)")
    parser.add_argument("--hours", type=float, default=24.0, help="hours from the TLE epoch (default 24)")
    parser.add_argument("--step", type=float, default=30.0, help="seconds between samples (default 30)")
    args = parser.parse_args(argv)
    if args.step <= 0 or args.hours <= 0:
        parser.error("--step and --hours must be positive")

    sat = Satrec.twoline2rv(*TLE)
    n = int(args.hours * 3600 / args.step) + 1
    jd = sat.jdsatepoch
    fr = sat.jdsatepochF + np.arange(n) * (args.step / 86400)
    a = view(sat, np.full(n, jd), fr)
    print(f"ISS over {STATION} ({math.degrees(STATION_LAT):.4f} N, {math.degrees(STATION_LON):.4f} E, "
          f"{STATION_HEIGHT_KM * 1000:.0f} m): {n} samples every {args.step:g} s over {args.hours:g} h, "
          f"mask {math.degrees(MASK):g} degrees")

    # Samples above the mask, in runs: a pass is a run that starts and ends
    # within the span (one cut by its ends is left out).
    up = a.elevation > MASK
    edges = np.flatnonzero(np.diff(up.astype(np.int8)))
    rises = edges[~up[edges]]            # last sample below before a rise
    sets = edges[up[edges]]              # last sample above before a set
    sets = sets[sets > rises[0]] if rises.size else sets[:0]
    count = min(rises.size, sets.size)
    rises, sets = rises[:count], sets[:count]
    if count == 0:
        print("no pass above the mask")
    rise = bisect(sat, jd, fr[rises], fr[rises + 1], False, "elevation", MASK)
    set_ = bisect(sat, jd, fr[sets], fr[sets + 1], True, "elevation", MASK)
    highest = np.array([k + np.argmax(a.elevation[k:j + 2]) for k, j in zip(rises, sets)], dtype=np.int64)
    top = bisect(sat, jd, fr[np.maximum(highest - 1, 0)], fr[highest + 1], True, "elevation_rate", 0.0)
    at_rise = view(sat, np.full(count, jd), rise)
    at_top = view(sat, np.full(count, jd), top)

    print()
    print("pass  rise (UTC)           culmination (UTC)    set (UTC)            max el  az rise  "
          "range rate at rise")
    rise_t, top_t, set_t = utc_text(jd, rise), utc_text(jd, top), utc_text(jd, set_)
    for i in range(count):
        print(f"{i + 1:4d}  {rise_t[i]}  {top_t[i]}  {set_t[i]}  {math.degrees(at_top.elevation[i]):5.2f}  "
              f"{math.degrees(at_rise.azimuth[i]):7.2f}  {at_rise.range_rate[i]:+8.4f} km/s")
    durations = (set_ - rise) * 86400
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
        t = np.linspace(rise[i], set_[i], 200)
        track = view(sat, np.full(t.size, jd), t)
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
