"""The tellurix command's own cost: what it adds to tellurix_np.passes
(start-up, reading the elements, formatting the rows), and how fast
`tellurix --help` answers.

Run from the repository root after `pip install ".[bench]"` (which installs
the command), or over a build directory with the command's package from
this tree:

    python benchmarks/bench_cli.py [--sats 1000] [--repeats 5]
    PYTHONPATH=build/dev python benchmarks/bench_cli.py

The catalogue of bench_passes.py (--sats copies of the ISS's elements,
mean anomaly and node spread) written as a TLE file, its five stations, a
10 degree mask, one day from the epoch.  Printed, best of --repeats:

  library      tellurix_np.passes over the Satrec of the same file, in
               this process (the call the command makes);
  command      `tellurix passes FILE ...` in a subprocess, each format,
               rows to /dev/null; beyond the library call: its overhead
               (target <= 0.5 s);
  parts        in this process: reading the TLE file, formatting the rows
               in each format; in a subprocess: the interpreter with the
               imports the command needs;
  --help       `tellurix --help` (target <= 0.3 s), and `python -c pass`
               beside it.
"""
import argparse
import io
import math
import os
import pathlib
import resource
import subprocess
import sys
import sysconfig
import tempfile
import time

import numpy as np

import tellurix_np as tn

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from bench_passes import MASK, STATIONS  # noqa: E402
from bench_peers import catalogue_satellites  # noqa: E402


def command():
    """The command's argv prefix and environment: the installed script
    beside the tellurix_np imported here, else python -m tellurix_cli from
    this tree."""
    modules = pathlib.Path(tn.__file__).resolve().parent
    env = dict(os.environ)
    if (modules / "tellurix_cli" / "__init__.py").is_file():
        script = pathlib.Path(sysconfig.get_path("scripts")) / "tellurix"
        return ([str(script)] if script.is_file() else [sys.executable, "-m", "tellurix_cli"]), env, modules
    source = HERE.parent / "src" / "cli"
    env["PYTHONPATH"] = os.pathsep.join([str(source), str(modules)] + [p for p in [env.get("PYTHONPATH")] if p])
    return [sys.executable, "-m", "tellurix_cli"], env, source


def best(f, repeats):
    """The least wall-clock and processor time of f() (this process's and its
    children's) over repeats: on a shared machine the processor time varies
    less."""
    walls, cpus = [], []
    for _ in range(repeats):
        c0 = time.process_time() + children_cpu()
        t = time.perf_counter()
        f()
        walls.append(time.perf_counter() - t)
        cpus.append(time.process_time() + children_cpu() - c0)
    return min(walls), min(cpus)


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sats", type=int, default=1000)
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()

    from sgp4.api import Satrec, SatrecArray
    from sgp4.exporter import export_tle

    prefix, env, package = command()
    sys.path.insert(0, str(package))
    from tellurix_cli import elements, output, passes

    work = pathlib.Path(tempfile.mkdtemp(prefix="bench_cli."))
    tle = work / "catalogue.tle"
    tle.write_text("".join(f"{a}\n{b}\n" for a, b in map(export_tle, catalogue_satellites(args.sats))))
    first = Satrec.twoline2rv(*tle.read_text().splitlines()[:2])
    epoch_us = round(((first.jdsatepoch - 2440587.5) + first.jdsatepochF) * 86400e6)
    start = np.datetime64(epoch_us, "us")
    stop = start + np.timedelta64(86400, "s")
    station_args = [a for i, (lat, lon, h) in enumerate(STATIONS)
                    for a in ("--station", f"S{i}={lat},{lon},{h * 1000}")]
    run = prefix + ["passes", str(tle), *station_args, "--start", str(start), "--days", "1",
                    "--min-elevation", str(math.degrees(MASK))]

    lines = tle.read_text().splitlines()
    sats = SatrecArray([Satrec.twoline2rv(lines[i], lines[i + 1]) for i in range(0, len(lines), 2)])
    lat, lon, h = np.radians(STATIONS[:, 0]), np.radians(STATIONS[:, 1]), STATIONS[:, 2]
    library = best(lambda: tn.passes(sats.sgp4, lat, lon, h, start, stop, min_elevation=MASK), args.repeats)
    p = tn.passes(sats.sgp4, lat, lon, h, start, stop, min_elevation=MASK)
    print(f"catalogue: {args.sats} satellites (TLE file, {tle.stat().st_size / 1e3:.0f} kB) x {len(STATIONS)} "
          f"stations x 1 day, 10 degree mask: {len(p)} passes; best of {args.repeats}, wall clock (processor)")
    print(f"  command: {' '.join(prefix)}")
    print(f"  library call tellurix_np.passes: {library[0]:.3f} s ({library[1]:.3f} s)")
    for form in ("table", "csv", "json"):
        def once():
            proc = subprocess.run(run + ["--format", form], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  env=env, text=True)
            assert proc.returncode == 0, proc.stderr
        total = best(once, args.repeats)
        print(f"  tellurix passes --format {form}: {total[0]:.3f} s ({total[1]:.3f} s), beyond the library call "
              f"{total[0] - library[0]:.3f} s ({total[1] - library[1]:.3f} s; target <= 0.5)")

    parts = [("reading the TLE file", lambda: elements.read(str(tle), elements.Problems(io.StringIO())))]
    values = {key: p[name] for key, name in passes.LIBRARY.items()}
    values["satellite"] = p.satellite
    values["name"] = [""] * len(p)
    values["station"] = [f"S{k}" for k in p.station.tolist()]
    for form in ("table", "csv", "json"):
        parts.append((f"formatting {form}",
                      lambda form=form: output.write(io.StringIO(), form, passes.COLUMNS, values)))
    imports = [sys.executable, "-c", "import numpy, tellurix_np, sgp4.api, tellurix_cli.passes"]
    imports_env = dict(env, PYTHONPATH=os.pathsep.join([str(package)] + [p for p in [env.get("PYTHONPATH")] if p]))
    parts.append(("start-up with the imports", lambda: subprocess.run(imports, env=imports_env, check=True)))
    print("  parts: " + "; ".join(f"{what} {t[0]:.3f} s ({t[1]:.3f} s)"
                                  for what, t in ((what, best(f, args.repeats)) for what, f in parts)))

    helped = best(lambda: subprocess.run(prefix + ["--help"], stdout=subprocess.DEVNULL, env=env, check=True),
                  args.repeats)
    bare = best(lambda: subprocess.run([sys.executable, "-c", "pass"], env=env, check=True), args.repeats)
    print(f"tellurix --help: {helped[0]:.3f} s ({helped[1]:.3f} s; target <= 0.3); python -c pass: {bare[0]:.3f} s "
          f"({bare[1]:.3f} s)")
    tle.unlink()
    work.rmdir()


if __name__ == "__main__":
    main()
