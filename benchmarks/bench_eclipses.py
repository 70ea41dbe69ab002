"""tellurix_np.eclipses on a catalogue, against the propagator's own time.

Run from the repository root after `pip install ".[bench]"`:

    python benchmarks/bench_eclipses.py [--sats 1000] [--days 1] [--repeats 3]

The catalogue of bench_passes.py: --sats copies of the ISS TLE with the
mean anomaly and node spread, --days from the TLE's epoch.  Printed, best
of --repeats:

  sgp4      one SatrecArray.sgp4 call at 1,440 one-minute instants a day;
  eclipses  tellurix_np.eclipses(SatrecArray.sgp4, ...), in all and split
            into the time inside propagate and the rest (tellurix's part:
            the Sun at the nodes, the shadow's angles, the search and the
            checks of what propagate returns), with the states propagated
            per satellite-day, and its ratio to sgp4's time (target <= 1).
"""
import argparse
import os
import sys
import time

import numpy as np

import tellurix_np as tn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_passes import Timed, best  # noqa: E402
from bench_peers import catalogue  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sats", type=int, default=1000)
    ap.add_argument("--days", type=float, default=1.0)
    ap.add_argument("--repeats", type=int, default=3)
    args = ap.parse_args()

    sats, jd, fr = catalogue(args.sats, 1440)
    start = jd[0] + fr[0]
    stop = start + args.days
    t_sgp4, _ = best(lambda: sats.sgp4(jd, fr), args.repeats)

    runs = []
    for _ in range(args.repeats):
        timed = Timed(sats.sgp4)
        t = time.perf_counter()
        e = tn.eclipses(timed, start, stop)
        runs.append((time.perf_counter() - t, timed.seconds, timed.instants))
    total, inside, instants = min(runs)
    print(f"catalogue: {args.sats} satellites x {args.days:g} day: {len(e)} passages through the shadow, "
          f"{np.count_nonzero(~np.isnat(e.umbra_start))} of them through the umbra")
    print(f"  sgp4 SatrecArray.sgp4 at 1,440 one-minute instants: {t_sgp4:.3f} s")
    print(f"  eclipses: {total:.3f} s = {total / t_sgp4:.2f} x sgp4's (target <= 1); inside propagate "
          f"{inside:.3f} s, tellurix {total - inside:.3f} s = {(total - inside) / total:.2f} of the total")
    print(f"  states propagated per satellite-day: {instants / args.days:.0f} (one-minute sampling: 1440); "
          f"per satellite-day: {total / (args.sats * args.days) * 1e6:.1f} us")


if __name__ == "__main__":
    main()
