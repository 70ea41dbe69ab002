"""tellurix_np.passes on a catalogue, against the propagator's own time and
against skyfield's find_events.

Run from the repository root after `pip install ".[bench]" skyfield`:

    python benchmarks/bench_passes.py [--sats 1000] [--days 1] [--repeats 3] [--pairs 20]

The catalogue: --sats copies of the ISS TLE with the mean anomaly and node
spread (as in bench_peers.py), five stations (the equator, a mid-latitude
one, one in each polar region, one 4 km up), a 10 degree mask, --days from
the TLE's epoch.  Printed, best of --repeats:

  sgp4         one SatrecArray.sgp4 call at 1,440 one-minute instants a day;
  passes       tellurix_np.passes(SatrecArray.sgp4, ...), in all and split
               into the time inside propagate and the rest (tellurix's part:
               the rotations, look angles, the search and the checks of
               what propagate returns), with the states propagated per
               satellite-day;
  visible      tellurix_np.visible_passes(SatrecArray.sgp4, ...) on the same
               catalogue, stations and mask (the default lit='centre' and
               twilight, the Sun 6 degrees or more below the horizon), its
               time inside propagate and its ratio to passes' total;
  skyfield     EarthSatellite.find_events over --pairs satellite-station
               pairs of the same catalogue, per satellite-station-day,
               against passes' total per satellite-station-day; and how far
               its rises, culminations and sets are from passes' on those
               pairs.
"""
import argparse
import math
import os
import sys
import time

import numpy as np

import tellurix_np as tn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_peers import catalogue, catalogue_satellites  # noqa: E402

# lat, lon (deg), height (km).
STATIONS = np.array([(0.0, 30.0, 0.0), (49.8713, 8.6227, 0.144), (67.86, 20.96, 0.4), (-62.2, -58.9, 0.0),
                     (-23.0, -67.75, 4.0)])
MASK = math.radians(10.0)


class Timed:
    """propagate, with the time spent in it and the instants asked for."""

    def __init__(self, propagate):
        self.propagate, self.seconds, self.instants = propagate, 0.0, 0

    def __call__(self, jd, fr):
        t = time.perf_counter()
        result = self.propagate(jd, fr)
        self.seconds += time.perf_counter() - t
        self.instants += jd.size
        return result


def best(f, repeats):
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t)
    return min(times), out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sats", type=int, default=1000)
    ap.add_argument("--days", type=float, default=1.0)
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--pairs", type=int, default=20, help="satellite-station pairs for skyfield (0: none)")
    args = ap.parse_args()

    sats, jd, fr = catalogue(args.sats, 1440)
    start = jd[0] + fr[0]
    stop = start + args.days
    lat, lon, h = np.radians(STATIONS[:, 0]), np.radians(STATIONS[:, 1]), STATIONS[:, 2]
    t_sgp4, _ = best(lambda: sats.sgp4(jd, fr), args.repeats)

    runs = []
    for _ in range(args.repeats):
        timed = Timed(sats.sgp4)
        t = time.perf_counter()
        p = tn.passes(timed, lat, lon, h, start, stop, min_elevation=MASK)
        runs.append((time.perf_counter() - t, timed.seconds, timed.instants))
    total, inside, instants = min(runs)
    pairs = args.sats * len(STATIONS) * args.days
    print(f"catalogue: {args.sats} satellites x {len(STATIONS)} stations x {args.days:g} day, 10 degree mask: "
          f"{len(p)} passes")
    print(f"  sgp4 SatrecArray.sgp4 at 1,440 one-minute instants: {t_sgp4:.3f} s")
    print(f"  passes: {total:.3f} s = {total / t_sgp4:.2f} x sgp4's (target <= 2); inside propagate "
          f"{inside:.3f} s, tellurix {total - inside:.3f} s = {(total - inside) / total:.2f} of the total "
          f"(target <= 0.5)")
    print(f"  states propagated per satellite-day: {instants / args.days:.0f} (one-minute sampling: 1440); "
          f"per satellite-station-day: {total / pairs * 1e6:.1f} us")

    runs = []
    for _ in range(args.repeats):
        timed = Timed(sats.sgp4)
        t = time.perf_counter()
        vis = tn.visible_passes(timed, lat, lon, h, start, stop, min_elevation=MASK)
        runs.append((time.perf_counter() - t, timed.seconds, timed.instants))
    v_total, v_inside, v_instants = min(runs)
    print(f"  visible_passes (lit='centre', the Sun 6 degrees or more down): {len(vis)} visible intervals in "
          f"{v_total:.3f} s = {v_total / total:.2f} x passes' (target <= 1.3); inside propagate {v_inside:.3f} s, "
          f"states propagated per satellite-day: {v_instants / args.days:.0f}")

    if args.pairs <= 0:
        return
    try:
        from skyfield.api import EarthSatellite, load, wgs84
    except ImportError:
        print("skyfield is not installed: its comparison is skipped (pip install skyfield)")
        return
    ts = load.timescale(builtin=True)
    rng = np.random.default_rng(1)
    chosen = [(int(s), int(k)) for s, k in zip(rng.integers(0, args.sats, args.pairs),
                                                rng.integers(0, len(STATIONS), args.pairs))]
    q = tn.derive(np.array([start, stop]))
    t0 = ts.utc(int(q.year[0]), int(q.month[0]), int(q.day[0]), int(q.hour[0]), int(q.minute[0]),
                q.second[0] + q.nanosecond[0] * 1e-9)
    t1 = ts.utc(int(q.year[1]), int(q.month[1]), int(q.day[1]), int(q.hour[1]), int(q.minute[1]),
                q.second[1] + q.nanosecond[1] * 1e-9)
    every = catalogue_satellites(args.sats)
    satellites = {s: EarthSatellite.from_satrec(every[s], ts) for s, _ in chosen}
    worst = [0.0, 0.0, 0.0]
    matched = missing = 0
    spent = 0.0
    for s, k in chosen:
        site = wgs84.latlon(STATIONS[k, 0], STATIONS[k, 1], elevation_m=STATIONS[k, 2] * 1000)
        t = time.perf_counter()
        times, events = satellites[s].find_events(site, t0, t1, altitude_degrees=10.0)
        spent += time.perf_counter() - t
        as_ns = [np.datetime64(x.utc_datetime().replace(tzinfo=None), "ns") for x in times]
        theirs = [as_ns[i:i + 3] for i in range(len(events) - 2) if list(events[i:i + 3]) == [0, 1, 2]]
        mine = np.flatnonzero((p.satellite == s) & (p.station == k) & ~p.starts_before & ~p.ends_after)
        if len(theirs) != len(mine):
            missing += 1
            continue
        for i, row in zip(mine, theirs):
            for j, name in enumerate(("rise", "culmination", "set")):
                worst[j] = max(worst[j], abs((p[name][i] - row[j]) / np.timedelta64(1, "s")))
            matched += 1
    per_pair = spent / (len(chosen) * args.days)
    print(f"skyfield find_events over {len(chosen)} satellite-station pairs: {per_pair * 1e3:.2f} ms per "
          f"satellite-station-day; passes {total / pairs * 1e3:.4f} ms: {per_pair / (total / pairs):.0f} x faster "
          f"(target >= 50)")
    print(f"  {matched} complete passes in both, pairs with another count: {missing}; largest differences "
          f"rise {worst[0]:.3f} s, culmination {worst[1]:.3f} s, set {worst[2]:.3f} s (target < 0.5 s)")


if __name__ == "__main__":
    main()
