"""Earth orientation of your own: how long EopTable.from_files takes to make
a table of finals2000A.all, and what eop= costs derive and transform over the
built-in table.

    python benchmarks/bench_eop.py [--instants N] [--repeats R] [--finals FILE]
    python benchmarks/bench_eop.py --compare-with DIR  (the default path against another build)

The finals file defaults to that of the installed astropy-iers-data.  The
with/without pairs run alternately, one right after the other, and each
ratio is taken within its pair, so that a machine shared with other work
(which slows whole stretches of a run) moves both sides alike; the median
of the ratios is printed with their range.  --compare-with DIR loads the
tellurix_np of another build (the .so in DIR, e.g. a copy of the installed
module of an earlier commit) into the same process and times the default
path (no eop=) of both the same way, alternately.
"""
import argparse
import glob
import importlib.machinery
import importlib.util
import statistics
import time

import numpy as np

import tellurix_np as tn


def best_of(f, repeats):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return min(times)


def load_time(finals, repeats):
    wall, cpu = [], []
    for _ in range(repeats):
        w0, c0 = time.perf_counter(), time.process_time()
        table = tn.EopTable.from_files(finals)
        wall.append(time.perf_counter() - w0)
        cpu.append(time.process_time() - c0)
    with open(finals, "rb") as f:
        lines = sum(1 for _ in f)
    print(f"EopTable.from_files({finals.rsplit('/', 1)[-1]}): {lines} lines, {len(table)} rows: "
          f"best {min(wall) * 1e3:.1f} ms, median {statistics.median(wall) * 1e3:.1f} ms wall; "
          f"best {min(cpu) * 1e3:.1f} ms of CPU (over {repeats} loads)")


def paired(name, without, with_table, instants, repeats, rounds=15):
    ratios, base = [], []
    for k in range(rounds):
        # Alternate which side goes first.
        if k % 2 == 0:
            a, b = best_of(without, repeats), best_of(with_table, repeats)
        else:
            b, a = best_of(with_table, repeats), best_of(without, repeats)
        ratios.append(b / a)
        base.append(a)
    print(f"{name}: {min(base) / instants * 1e9:.1f} ns per instant (first side); second / first: "
          f"median {statistics.median(ratios):.3f} (range {min(ratios):.3f} to {max(ratios):.3f}, {rounds} pairs)")


def other_build(directory):
    """The tellurix_np extension in directory, loaded beside the installed one."""
    (path,) = glob.glob(f"{directory}/tellurix_np*.so")
    loader = importlib.machinery.ExtensionFileLoader("tellurix_np", path)
    spec = importlib.util.spec_from_file_location("tellurix_np", path, loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--instants", type=int, default=200_000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--finals")
    parser.add_argument("--compare-with", metavar="DIR")
    args = parser.parse_args()
    n = args.instants
    t = np.linspace(2451544.5, 2451544.5 + 7300.0, n)  # 2000-2020, as bench_peers.py
    r = np.tile([6778.137, 0.0, 0.0], (n, 1))
    if args.compare_with:
        other = other_build(args.compare_with)
        print(f"the installed build against {args.compare_with}, no eop= (ratio: installed / other):")
        paired("derive", lambda: other.derive(t), lambda: tn.derive(t), n, args.repeats)
        paired("transform TEME -> ITRF", lambda: other.transform(r, "teme", "itrf", t),
               lambda: tn.transform(r, "teme", "itrf", t), n, args.repeats)
        return
    if args.finals is None:
        import astropy_iers_data
        args.finals = astropy_iers_data.IERS_A_FILE
        c04 = astropy_iers_data.IERS_B_FILE
    else:
        c04 = None
    load_time(args.finals, 20)
    # The built-in table's own rows, so both sides do the same arithmetic.
    table = tn.EopTable.from_files(args.finals, c04)
    paired("derive", lambda: tn.derive(t), lambda: tn.derive(t, eop=table), n, args.repeats)
    paired("transform TEME -> ITRF", lambda: tn.transform(r, "teme", "itrf", t),
           lambda: tn.transform(r, "teme", "itrf", t, eop=table), n, args.repeats)
    paired("transform J2000 -> ITRF", lambda: tn.transform(r, "j2000", "itrf", t),
           lambda: tn.transform(r, "j2000", "itrf", t, eop=table), n, args.repeats)


if __name__ == "__main__":
    main()
