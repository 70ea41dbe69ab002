"""benchmarks/bench_peers.py --no-peers under two builds of tellurix,
alternately, and the ratio of their best figures per case.

    python .ci/compare_speed.py ROUNDS REFERENCE_PYTHON OTHER_PYTHON [bench arguments...]

Each round runs the benchmark once under each interpreter (each with its
build installed), the order alternating from round to round so that a
change in the machine's load falls on both; every figure is the best over
all rounds of the benchmark's own best of --repeats.  Prints one line per
case: both figures in ns per instant and OTHER / REFERENCE (above 1: the
other build is slower).  The ratios are reported, not enforced: on a shared
machine they carry the noise of its load.
"""
import os
import re
import subprocess
import sys

BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "benchmarks", "bench_peers.py")
ROW = re.compile(r"^(pipeline|matrices|one instant|derive|TEME->ITRF|threads|geodetic|look angles|look \+ rates|catalogue)"
                 r"\s{2,}(tellurix[a-z_]*(?:, \d threads?)?)\s+([0-9.]+)")


def run(python, extra):
    out = subprocess.run([python, BENCH, "--no-peers", *extra], capture_output=True, text=True, check=True).stdout
    rows = {}
    for line in out.splitlines():
        m = ROW.match(line)
        if m:
            rows[f"{m.group(1)} ({m.group(2)})"] = float(m.group(3))
    return rows


def main():
    rounds, reference, other, extra = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
    best = {reference: {}, other: {}}
    for i in range(rounds):
        for python in ((reference, other) if i % 2 == 0 else (other, reference)):
            for case, ns in run(python, extra).items():
                best[python][case] = min(ns, best[python].get(case, float("inf")))
    print(f"{'case':<34} {'reference ns':>13} {'other ns':>10} {'other/ref':>10}")
    worst = 0.0
    for case, ref_ns in best[reference].items():
        ns = best[other].get(case)
        if ns is None:
            continue
        worst = max(worst, ns / ref_ns)
        print(f"{case:<34} {ref_ns:>13.1f} {ns:>10.1f} {ns / ref_ns:>10.2f}")
    print(f"slowest case: {worst:.2f} times the reference ({rounds} alternating rounds, best of each)")


if __name__ == "__main__":
    main()
