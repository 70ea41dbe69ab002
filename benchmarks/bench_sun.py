"""tellurix_np.sun and the shadow functions against skyfield, per instant.

Run from the repository root after `pip install ".[bench]"`:

    python benchmarks/bench_sun.py [--n 1000000] [--skyfield-n 100000] [--repeats 3]

Printed, best of --repeats, in ns per instant (or per state):

  sun            tellurix_np.sun for --n instants a minute apart, in 'itrf'
                 (the default), 'teme' and 'j2000'; against skyfield's
                 vectorised earth.at(t).observe(sun) (astrometric) and
                 .apparent() on DE421 for --skyfield-n instants, and the
                 ratios;
  the rotation   tellurix_np.transform from 'j2000' to 'itrf' of one vector
                 per instant, for the ratio of the Sun's cost to it;
  illumination   tellurix_np.illumination and sunlit of --n TEME states (one
                 per instant), against skyfield's ICRF.is_sunlit of
                 --skyfield-n positions (where tellurix_np has them).
"""
import argparse
import os
import time

import numpy as np

import tellurix_np as tn


def best(f, repeats):
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--n", type=int, default=1_000_000)
    ap.add_argument("--skyfield-n", type=int, default=100_000)
    ap.add_argument("--repeats", type=int, default=3)
    args = ap.parse_args()
    n, m = args.n, args.skyfield_n
    t = np.datetime64("2024-01-01", "ns") + np.arange(n).astype("timedelta64[m]").astype("timedelta64[ns]")

    ours = {}
    for frame in ("itrf", "teme", "j2000"):
        ours[frame] = best(lambda: tn.sun(t, frame=frame), args.repeats) / n * 1e9
        print(f"tellurix_np.sun, frame={frame!r}: {ours[frame]:8.1f} ns per instant")
    ours["astrometric"] = best(lambda: tn.sun(t, frame="j2000", apparent=False), args.repeats) / n * 1e9
    print(f"tellurix_np.sun, frame='j2000', apparent=False: {ours['astrometric']:8.1f} ns per instant")
    r = np.ones((n, 3))
    rotation = best(lambda: tn.transform(r, "j2000", "itrf", t), args.repeats) / n * 1e9
    print(f"tellurix_np.transform j2000 -> itrf: {rotation:8.1f} ns per instant; "
          f"sun in 'itrf' / the rotation: {ours['itrf'] / rotation:.2f}")

    # A LEO ring of TEME states, one per instant.
    phase = np.arange(n) * (2 * np.pi * 60.0 / 5560.0)
    states = 6778.0 * np.stack([np.cos(phase), np.sin(phase) * np.cos(0.9), np.sin(phase) * np.sin(0.9)], axis=-1)
    shadow = {}
    for name in ("illumination", "sunlit"):
        f = getattr(tn, name, None)
        if f is not None:
            shadow[name] = best(lambda: f(states, t, frame="teme"), args.repeats) / n * 1e9
            print(f"tellurix_np.{name} of TEME states: {shadow[name]:8.1f} ns per state")

    try:
        import skyfield_data
        from skyfield.api import load, load_file
        from skyfield.positionlib import ICRF
    except ImportError:
        print("skyfield or skyfield-data is not installed: the comparison is skipped")
        return
    eph = load_file(os.path.join(os.path.dirname(skyfield_data.__file__), "data", "de421.bsp"))
    ts = load.timescale(builtin=True)
    st = ts.tt_jd(2460310.5 + np.arange(m) / 1440.0)
    earth, sun = eph["earth"], eph["sun"]
    sky_astrometric = best(lambda: earth.at(st).observe(sun), args.repeats) / m * 1e9
    sky_apparent = best(lambda: earth.at(st).observe(sun).apparent(), args.repeats) / m * 1e9
    print(f"skyfield earth.at(t).observe(sun): {sky_astrometric:8.1f} ns per instant "
          f"({sky_astrometric / ours['astrometric']:.0f}x tellurix_np.sun, apparent=False, 'j2000'; "
          f"{sky_astrometric / ours['itrf']:.0f}x its apparent place in 'itrf')")
    print(f"skyfield .observe(sun).apparent(): {sky_apparent:8.1f} ns per instant "
          f"({sky_apparent / ours['itrf']:.0f}x tellurix_np.sun in 'itrf')")
    if "illumination" in shadow:
        # skyfield's is_sunlit on GCRS positions of the same ring.
        km_per_au = 149597870.7
        position = ICRF(states[:m].T / km_per_au, t=st, center=399)
        sky_sunlit = best(lambda: position.is_sunlit(eph), args.repeats) / m * 1e9
        print(f"skyfield ICRF.is_sunlit: {sky_sunlit:8.1f} ns per state "
              f"({sky_sunlit / shadow['illumination']:.0f}x tellurix_np.illumination, "
              f"{sky_sunlit / shadow['sunlit']:.0f}x sunlit)")


if __name__ == "__main__":
    main()
