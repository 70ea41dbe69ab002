# mypy: allow-untyped-calls
# (the sgp4 package is not annotated throughout.)
"""Eclipses of a fleet, and the passes one can see
===============================================

The Earth's shadow, two ways.

A fleet of twelve satellites over one day: the International Space
Station and seven more in its orbit on other planes, two sun-synchronous
(one crossing the equator southward at 10:30 local time, one at 07:28, at
the edge of its eclipse season), one in a GPS-like orbit and one
geostationary.  tellurix_np.eclipses finds every passage of every
satellite through the shadow in one call on the sgp4 package's SatrecArray:
where the Earth begins to cover the Sun's disc (the penumbra), covers all
of it (the umbra), and uncovers it again.  A table gives each satellite's
passages, its time in the umbra and in the penumbra alone, and the least
part of the Sun's disc it sees; a timeline draws them.  In a low orbit the
penumbra is crossed in seconds; the 07:28 orbit only grazes it.

Then the passes of the ISS that a person at Darmstadt can see over a few
December evenings: tellurix_np.visible_passes keeps the parts of each pass
above the mask in which the ISS is lit by the Sun and the sky at the
station dark (the Sun 6 degrees or more below the horizon), with why each
part begins and ends and the ISS's brightness at its highest point, for a
standard magnitude of -1.8 (at 1000 km, half lit).  A sky plot shows their
tracks.  Geometric directions: no refraction, no light time.

Run:  python examples/eclipses.py [--png timeline.png] [--sky-png sky.png] [--days 4]

Needs the sgp4 extra (pip install ".[sgp4]"), and matplotlib for the
figures.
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
    from sgp4.api import WGS72, Satrec, SatrecArray
except ImportError:
    sys.exit('this example needs the sgp4 package: pip install ".[sgp4]"')

# The International Space Station, as published by CelesTrak (the example
# TLE of the sgp4 package's documentation); epoch 2019-12-09 16:38:29 UTC.
ISS_TLE = (
    "1 25544U 98067A   19343.69339541  .00001764  00000-0  38792-4 0  9991",
    "2 25544  51.6439 211.2001 0007417  17.6667  85.6398 15.50103472202482",
)
# Made-up element sets of the same epoch (their last digits the checksums).
# The sun-synchronous ones: 98.2 degrees at 700 km, the node placed from the
# Sun's right ascension at the epoch (256.2 degrees) for 10:30 and 07:28
# apparent solar time at the descending node; the second orbit's plane is
# turned just enough from the Sun (64.3 degrees, the Earth's radius as seen
# from 7080 km) for the Earth to cover a part of the Sun's disc, never all
# of it.  The GPS-like one has its plane edge-on to the Sun that day, when a
# 12-hour orbit spends the longest in the shadow; the geostationary one is
# far from its eclipse seasons (around the equinoxes).
OTHER_TLES = {
    "SSO 10:30": (
        "1 90001U 19900A   19343.69339541  .00000000  00000-0  10000-4 0  9994",
        "2 90001  98.2000  53.7000 0001200  90.0000 270.0000 14.57000000    15",
    ),
    "SSO 07:28": (
        "1 90002U 19900B   19343.69339541  .00000000  00000-0  10000-4 0  9995",
        "2 90002  98.2000   8.3000 0001200  90.0000 270.0000 14.57000000    12",
    ),
    "GPS-like": (
        "1 90003U 19900C   19343.69339541  .00000000  00000-0  00000-0 0  9991",
        "2 90003  55.0000  60.0000 0050000  40.0000 320.0000  2.00562000    10",
    ),
    "GEO": (
        "1 90004U 19900D   19343.69339541  .00000000  00000-0  00000-0 0  9992",
        "2 90004   0.0300  90.0000 0002000 270.0000 100.0000  1.00271000    11",
    ),
}
# The fleet's day, UTC.
DAY = np.datetime64("2019-12-10T00:00", "ns")

# The station for the visible passes: ESA's operations centre at Darmstadt,
# geodetic on WGS 84, from the evening of the TLE's epoch.
STATION = "Darmstadt"
STATION_LAT = math.radians(49.8713)
STATION_LON = math.radians(8.6227)
STATION_HEIGHT_KM = 0.144
MASK = math.radians(5.0)
SUN_LIMIT = math.radians(-6.0)  # civil twilight's end: the brighter stars are out
ISS_STD_MAGNITUDE = -1.8
EVENINGS = np.datetime64("2019-12-09T00:00", "ns")

REASONS = {
    tn.REASON_RISE_OR_SET: "rise/set",
    tn.REASON_SHADOW: "shadow",
    tn.REASON_TWILIGHT: "twilight",
    tn.REASON_WINDOW_EDGE: "window",
    tn.REASON_PROPAGATION_ERROR: "error",
}

Array = NDArray[np.float64]
Times = NDArray[np.datetime64]


def fleet() -> tuple[list[str], list[Satrec]]:
    """The twelve satellites and their names.  The low ones are the ISS's
    elements with the node and the mean anomaly spread evenly (the first is
    the ISS)."""
    iss = Satrec.twoline2rv(*ISS_TLE)
    names, sats = [], []
    for k in range(8):
        s = Satrec()
        s.sgp4init(WGS72, "i", 80000 + k, iss.jdsatepoch + iss.jdsatepochF - 2433281.5, iss.bstar, iss.ndot,
                   iss.nddot, iss.ecco, iss.argpo, iss.inclo, (iss.mo + 2 * math.pi * k / 8) % (2 * math.pi),
                   iss.no_kozai, (iss.nodeo + 2 * math.pi * ((k * 7) % 8) / 8) % (2 * math.pi))
        names.append(f"{'ISS' if k == 0 else f'LEO {k + 1}'} (node {math.degrees(s.nodeo):5.1f})")
        sats.append(s)
    for name, (line1, line2) in OTHER_TLES.items():
        names.append(name)
        sats.append(Satrec.twoline2rv(line1, line2))
    return names, sats


def hours(t: Times, since: np.datetime64) -> Array:
    """Hours from since (NaN for NaT)."""
    h: Array = (t - since) / np.timedelta64(1, "h")
    return h


def julian(t: Times) -> tuple[Array, Array]:
    """The two-part UTC Julian dates of datetime64 instants."""
    day = (t - np.datetime64("1970-01-01T00:00", "ns")) / np.timedelta64(86400, "s")
    whole = np.floor(day)
    return whole + 2440587.5, day - whole


def view(sat: Satrec, t: Times) -> tn.LookAngles:
    """How the station sees the satellite at the instants t."""
    jd, fr = julian(t)
    error, r_teme, _ = sat.sgp4_array(jd, fr)
    if np.any(error):
        sys.exit(f"sgp4 failed at {np.count_nonzero(error)} instants")
    r_itrf = tn.transform(r_teme, "teme", "itrf", jd, fr)
    return tn.look_angles(r_itrf, STATION_LAT, STATION_LON, STATION_HEIGHT_KM)


def utc_text(t: Times) -> list[str]:
    return [str(x).replace("T", " ")[:19] for x in t.astype("datetime64[s]")]


def utc_one(t: np.datetime64) -> str:
    return utc_text(np.array([t]))[0]


def print_eclipses(names: list[str], e: tn.Eclipses, stop: np.datetime64) -> None:
    print(f"Eclipses of {len(names)} satellites from {utc_one(DAY)} to "
          f"{utc_one(stop)} UTC: {len(e)} passages through the shadow")
    print()
    print("satellite               passages  umbra (min)  penumbra alone (min)  in shadow  least Sun seen")
    whole = (e.penumbra_end - e.penumbra_start) / np.timedelta64(1, "s")
    umbra = np.nan_to_num((e.umbra_end - e.umbra_start) / np.timedelta64(1, "s"))
    day_seconds = (stop - DAY) / np.timedelta64(1, "s")
    for i, name in enumerate(names):
        mine = e.satellite == i
        count = int(np.count_nonzero(mine))
        in_umbra, in_shadow = umbra[mine].sum(), whole[mine].sum()
        least = f"{e.min_illumination[mine].min():14.3f}" if count else "             -"
        print(f"{name:22s}  {count:8d}  {in_umbra / 60:11.1f}  {(in_shadow - in_umbra) / 60:20.1f}  "
              f"{100 * in_shadow / day_seconds:8.1f}%  {least}")
    cut = np.count_nonzero(e.starts_before | e.ends_after)
    print(f"({cut} passages cut by the day's ends are counted within the day.)")


def print_visible(p: tn.VisiblePasses, days: float) -> None:
    print(f"ISS over {STATION} ({math.degrees(STATION_LAT):.4f} N, {math.degrees(STATION_LON):.4f} E, "
          f"{STATION_HEIGHT_KM * 1000:.0f} m): {days:g} days from {utc_one(EVENINGS)} UTC, "
          f"mask {math.degrees(MASK):g} degrees, Sun below {math.degrees(SUN_LIMIT):g} degrees")
    print()
    print(f"{'start (UTC)':19s}  {'el':>4s}  {'culmination (UTC)':19s}  {'el':>4s}  {'end (UTC)':19s}  {'el':>4s}  "
          f"{'begins':10s}  {'ends':10s}  {'mag':>5s}")
    start, top, end = utc_text(p.start), utc_text(p.culmination), utc_text(p.end)
    for i in range(len(p)):
        print(f"{start[i]}  {math.degrees(p.start_elevation[i]):4.1f}  "
              f"{top[i]}  {math.degrees(p.culmination_elevation[i]):4.1f}  "
              f"{end[i]}  {math.degrees(p.end_elevation[i]):4.1f}  "
              f"{REASONS[int(p.start_reason[i])]:10s}  {REASONS[int(p.end_reason[i])]:10s}  "
              f"{p.magnitude[i]:+5.1f}")
    if len(p) == 0:
        print("no visible pass")
    else:
        seconds = (p.end - p.start) / np.timedelta64(1, "s")
        print(f"{len(p)} visible passes, {seconds.sum() / 60:.1f} minutes in all; the brightest at magnitude "
              f"{p.magnitude.min():+.1f}")


def main(argv: list[str]) -> None:
    parser = argparse.ArgumentParser(description="A fleet's eclipses over a day, and the ISS's visible passes.")
    parser.add_argument("--png", help="where to save the eclipse timeline (not saved without it)")
    parser.add_argument("--sky-png", help="where to save the sky plot of the visible passes (not saved without it)")
    parser.add_argument("--days", type=float, default=4.0,
                        help="days of visible passes from 2019-12-09 0h UTC (default 4)")
    args = parser.parse_args(argv)
    if not 0 < args.days <= 30:
        parser.error("--days must be positive and at most 30")

    # 1. The fleet's day: every passage of every satellite, one call.
    names, sats = fleet()
    stop = DAY + np.timedelta64(1, "D")
    e = tn.eclipses(SatrecArray(sats).sgp4, DAY, stop)
    print_eclipses(names, e, stop)
    print()

    # 2. The ISS over Darmstadt: the passes one can see.
    iss = Satrec.twoline2rv(*ISS_TLE)
    evenings_end = EVENINGS + np.timedelta64(round(args.days * 86400), "s")
    p = tn.visible_passes(iss.sgp4_array, STATION_LAT, STATION_LON, STATION_HEIGHT_KM, EVENINGS, evenings_end,
                          min_elevation=MASK, max_sun_elevation=SUN_LIMIT, std_magnitude=[ISS_STD_MAGNITUDE])
    print_visible(p, args.days)

    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from matplotlib.projections.polar import PolarAxes
    except ImportError:
        print("matplotlib is not installed: no figures")
        return

    # The timeline: each passage a light bar (the penumbra) with the umbra
    # dark within it.
    fig, ax = plt.subplots(figsize=(9, 5), layout="constrained")
    start_h, end_h = hours(e.penumbra_start, DAY), hours(e.penumbra_end, DAY)
    umbra_start_h, umbra_end_h = hours(e.umbra_start, DAY), hours(e.umbra_end, DAY)
    for i in range(len(names)):
        row = len(names) - 1 - i
        mine = np.flatnonzero(e.satellite == i)
        ax.broken_barh([(start_h[k], end_h[k] - start_h[k]) for k in mine], (row - 0.35, 0.7),
                       facecolors="#f2b84b", label="penumbra" if i == 0 else None)
        dark = [k for k in mine if not math.isnan(umbra_start_h[k])]
        ax.broken_barh([(umbra_start_h[k], umbra_end_h[k] - umbra_start_h[k]) for k in dark], (row - 0.35, 0.7),
                       facecolors="#2b2d42", label="umbra" if i == 0 else None)
    ax.set_yticks(range(len(names)), names[::-1])
    ax.set_xlim(0, 24)
    ax.set_xticks(range(0, 25, 3))
    ax.set_xlabel(f"hours from {utc_one(DAY)[:10]} 0h UTC")
    ax.set_title("Passages through the Earth's shadow")
    ax.legend(loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize="small")
    if args.png:
        fig.savefig(args.png, dpi=100)
        print(f"wrote {args.png}")

    # The sky: each visible pass's track, from where it begins (circle) to
    # where it ends (cross), within the mask (dotted).
    fig = plt.figure(figsize=(6, 7.2), layout="constrained")
    sky = cast(PolarAxes, fig.add_subplot(projection="polar"))
    sky.set_theta_zero_location("N")
    sky.set_theta_direction(-1)  # azimuth from north through east
    for i in range(len(p)):
        t = p.start[i] + (p.end[i] - p.start[i]) * np.linspace(0, 1, 100)
        track = view(iss, t)
        line, = sky.plot(track.azimuth, 90 - np.degrees(track.elevation),
                         label=f"{utc_text(p.start[i:i + 1])[0][:16]}  mag {p.magnitude[i]:+.1f}")
        sky.plot(p.start_azimuth[i], 90 - math.degrees(p.start_elevation[i]), "o", color=line.get_color())
        sky.plot(p.end_azimuth[i], 90 - math.degrees(p.end_elevation[i]), "X", markersize=8, color=line.get_color())
    rim = np.linspace(0, 2 * np.pi, 361)
    sky.plot(rim, np.full_like(rim, 90 - math.degrees(MASK)), ":", color="grey", linewidth=1)  # the mask
    sky.set_rlim(0, 90)
    sky.set_yticks([10, 30, 50, 70])
    sky.set_yticklabels(["80", "60", "40", "20"])
    sky.set_title(f"Visible ISS passes over {STATION} (UTC)")
    if len(p):
        sky.legend(loc="upper center", bbox_to_anchor=(0.5, -0.06), ncols=2, fontsize="small")
    if args.sky_png:
        fig.savefig(args.sky_png, dpi=100)
        print(f"wrote {args.sky_png}")


if __name__ == "__main__":
    main(sys.argv[1:])
