"""How far the pass search's interpolant is from the propagator, and its
passes from a dense scan, per orbit class.

Run from the repository root after `pip install ".[test]"`:

    python benchmarks/passes_accuracy.py [--days 1]

For each orbit (SGP4 elements made with sgp4init), printed: the step
that tellurix_np.passes gives it (a twentieth of the perigee time, halved
while the degree-11 interpolant of its Kepler orbit strays more than 1 mm)
and the step of the twentieth alone; the largest distance between the
polynomial through twelve SGP4 positions a step apart and SGP4 itself, at
a quarter, the middle and three quarters of every interval of a day, for
both steps; and passes' largest differences from the dense scan of the
tests (tests/test_passes.py) over three stations: rise and set (ms),
max_elevation (rad), and the rows that differ in number.
"""
import argparse
import math
import os
import sys

import numpy as np

import tellurix_np as tn

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from test_passes import ECCENTRIC, dense_scan, made_satellite, station_args, two_part  # noqa: E402

MU = 398600.4418
NS_PER_DAY = 86_400 * 10**9
STATIONS = np.array([(49.8713, 8.6227, 0.144), (0.0, -101.0, 0.0), (-33.9, 18.4, 0.0)])
# name: (revolutions a day, e, inclination, argument of perigee (deg)); the
# eccentric orbits of the tests between the near-circular ones.
ORBITS = {"ISS-like LEO": (15.5, 0.0007, 51.6, 90.0), "LEO e=0.01": (14.5, 0.01, 98.0, 90.0), **ECCENTRIC,
          "GPS": (2.0056, 0.01, 55.0, 0.0), "GEO": (1.0027, 0.0002, 0.05, 0.0)}


def kepler_step(r, v, rule):
    """The step of passes (rule='new') or of the twentieth alone ('old'),
    as src/passes/pass_search.cpp computes it."""
    h = np.cross(r, v)
    energy = 0.5 * v @ v - MU / np.linalg.norm(r)
    e = math.sqrt(max(1 + 2 * energy * (h @ h) / MU**2, 0.0))
    perigee = (h @ h / MU) / (1 + e)
    target = 2 * math.pi / (20 * math.sqrt(h @ h) / perigee**2)
    step = 1024
    while step > 1 and not step <= target:
        step //= 2
    if rule == "old":
        return step
    a = -MU / (2 * energy)
    n = math.sqrt(MU / a**3)

    def position(t):
        m = n * t
        big_e = m.copy()
        for _ in range(60):
            big_e = big_e - (big_e - e * np.sin(big_e) - m) / (1 - e * np.cos(big_e))
        return np.stack([a * (np.cos(big_e) - e), a * math.sqrt(1 - e * e) * np.sin(big_e)], -1)

    weights = np.array([(-1) ** i * math.comb(11, i) for i in range(12)], float)
    z = np.arange(-5, 7, dtype=float)
    while step > 1:
        worst = 0.0
        for phase in (0.5, 0.25, 0.0):
            nodes = position((z - phase) * step)
            for u in (0.25, 0.5, 0.75):
                c = weights / (u - z)
                p = (c[:, None] * nodes).sum(0) / c.sum()
                worst = max(worst, np.linalg.norm(p - position(np.array([(u - phase) * step]))[0]))
        if worst <= 1e-6:
            break
        step //= 2
    return step


def interpolation_error(sat, start_ns, days, step):
    """The largest distance (km) between SGP4 and the degree-11 polynomial
    through its positions at twelve nodes step seconds apart."""
    seconds = np.arange(-5 * step, days * 86400 + 7 * step, step)
    jd, fr = two_part(start_ns + seconds * 10**9)
    _, r, _ = sat.sgp4_array(jd, fr)
    z = np.arange(-5, 7, dtype=float)
    weights = np.array([(-1) ** i * math.comb(11, i) for i in range(12)], float)
    worst = 0.0
    for u in (0.25, 0.5, 0.75):
        c = weights / (u - z)
        windows = np.lib.stride_tricks.sliding_window_view(r, 12, axis=0)  # (intervals, 3, 12)
        p = (windows * c).sum(-1) / c.sum()
        jd, fr = two_part(start_ns + ((seconds[5:5 + len(p)] + u * step) * 1e9).astype(np.int64))
        _, truth, _ = sat.sgp4_array(jd, fr)
        worst = max(worst, np.linalg.norm(p - truth, axis=-1).max())
    return worst


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--days", type=float, default=1.0)
    args = parser.parse_args()
    print(f"{'orbit':22} {'step':>5} {'was':>5} {'error now':>11} {'error was':>11} {'rise/set':>9} {'max el':>9} rows")
    for name, elements in ORBITS.items():
        sat = made_satellite(*elements)
        start = round(((sat.jdsatepoch - 2440587.5) + sat.jdsatepochF) * 86400) * 10**9
        stop = start + int(args.days * NS_PER_DAY)
        _, r, v = sat.sgp4_array(*two_part(np.array([start])))
        step, old = kepler_step(r[0], v[0], "new"), kepler_step(r[0], v[0], "old")
        now, was = (interpolation_error(sat, start, args.days, s) for s in (step, old))
        p = tn.passes(sat.sgp4_array, *station_args(STATIONS), np.datetime64(start, "ns"),
                      np.datetime64(stop, "ns"))
        reference = dense_scan(sat.sgp4_array, STATIONS, start, stop, 0.0)
        times, top, rows = 0.0, 0.0, 0
        for k, ref in enumerate(reference):
            mine = np.flatnonzero(p.station == k)
            if len(mine) != len(ref):
                rows += abs(len(mine) - len(ref))
                continue
            for i, row in zip(mine, ref):
                times = max(times, abs(int(p.rise[i].astype(np.int64)) - row["rise"]) / 1e6,
                            abs(int(p.set[i].astype(np.int64)) - row["set"]) / 1e6)
                top = max(top, abs(p.max_elevation[i] - row["max_elevation"]))
        print(f"{name:22} {step:5d} {old:5d} {now * 1e6:8.3f} mm {was * 1e6:8.3f} mm {times:6.3f} ms {top:9.2e} {rows}")


if __name__ == "__main__":
    main()
