# mypy: allow-untyped-calls
# (dask.distributed is not annotated throughout.)
"""A long series spread over a Dask cluster: GAST and the ITRF -> J2000
matrix at a fixed cadence over many days (at one second over a year, 31.5
million instants), one task per chunk of whole days, on worker processes.

Each chunk starts at an exact calendar instant, 0h UTC of its first day, and
is one tellurix.linspace from there to its last instant, so no chunk depends
on the rounding of another.  Each worker computes its chunks with the same
code as one process would; the results come back as NumPy arrays and are
laid end to end.  With --check (the default) each task also compares its
jd_utc with the elements of one linspace over the whole span, which differ
from the chunks' only by the rounding of the spacing, and the largest
difference is printed.

Run:  python examples/dask_series.py [--start 2023-01-01] [--days 365]
          [--cadence 1] [--chunk-days 1] [--workers 2] [--scheduler ADDRESS]
          [--no-check] [--save OUT.npz]

Without --scheduler the script starts a LocalCluster of --workers worker
processes, one thread each, on this machine; with --scheduler it uses an
existing Dask cluster (tcp://HOST:PORT), whose workers need tellurix and
NumPy installed.  Needs the dask extra: pip install ".[dask]".
"""
from __future__ import annotations

import argparse
import datetime
import sys
import time
from typing import Any, NamedTuple

import numpy as np
from numpy.typing import NDArray

import tellurix

try:
    from dask.distributed import Client, LocalCluster, as_completed
except ImportError:
    sys.exit('this example needs dask.distributed: pip install ".[dask]"')

SECONDS_PER_DAY = 86400
INT32_MAX = 2**31 - 1


class Chunk(NamedTuple):
    """Whole days from 0h UTC of a calendar date, at `cadence` seconds;
    `offset` is the index of its first instant in the whole span."""
    year: int
    month: int
    day: int
    days: int
    cadence: int
    offset: int

    @property
    def size(self) -> int:
        return self.days * SECONDS_PER_DAY // self.cadence


class Span(NamedTuple):
    """The whole series: `size` instants from 0h UTC of `start` at `cadence` s."""
    start: datetime.date
    days: int
    cadence: int

    @property
    def size(self) -> int:
        return self.days * SECONDS_PER_DAY // self.cadence

    def first_and_last(self) -> tuple[tellurix.DateTime, tellurix.DateTime]:
        """Its first and last instant; the seconds field carries into the
        later fields when the DateTime is made."""
        d = self.start
        return (tellurix.DateTime(d.year, d.month, d.day),
                tellurix.DateTime(d.year, d.month, d.day, 0, 0, (self.size - 1) * self.cadence))

    def chunks(self, chunk_days: int) -> list[Chunk]:
        out = []
        for first_day in range(0, self.days, chunk_days):
            d = self.start + datetime.timedelta(days=first_day)
            days = min(chunk_days, self.days - first_day)
            out.append(Chunk(d.year, d.month, d.day, days, self.cadence,
                             first_day * SECONDS_PER_DAY // self.cadence))
        return out


def chunk_series(chunk: Chunk) -> dict[str, NDArray[np.float64]]:
    """jd_utc (days), GAST (rad) and the ITRF -> J2000 matrices of one chunk:
    a linspace from 0h UTC of its first day to its last instant."""
    first = tellurix.DateTime(chunk.year, chunk.month, chunk.day)
    last = tellurix.DateTime(chunk.year, chunk.month, chunk.day, 0, 0, (chunk.size - 1) * chunk.cadence)
    arr = tellurix.linspace(first, last, chunk.size)
    return {
        "jd_utc": np.array(arr.jd_utc()),
        "gast": np.array(arr.gast()),
        "itrf_to_j2000": np.array(arr.itrf_to_j2000()),
    }


def whole_span_jd_utc(span: Span, offset: int, count: int) -> NDArray[np.float64]:
    """jd_utc of the elements offset .. offset + count - 1 of one linspace
    over the whole span, made as linspace makes each of them:
    jd_to_datetime(i * step + start) with step = (end - start) / (size - 1)."""
    first, last = span.first_and_last()
    start = first.jd_utc
    step = (last.jd_utc - start) / (span.size - 1) if span.size > 1 else 0.0
    return np.array([tellurix.jd_to_datetime(i * step + start).jd_utc for i in range(offset, offset + count)])


def checked_chunk_series(chunk: Chunk, span: Span, check: bool) -> dict[str, NDArray[np.float64]]:
    """chunk_series, with the largest difference of its jd_utc from the
    whole-span linspace (days, and in units of the last place) when asked."""
    out = chunk_series(chunk)
    if check:
        reference = whole_span_jd_utc(span, chunk.offset, chunk.size)
        diff = np.abs(out["jd_utc"] - reference)
        out["max_diff_days"] = np.array(diff.max())
        out["max_diff_ulp"] = np.array((diff / np.spacing(reference)).max())
    return out


def run(client: Client, span: Span, chunk_days: int, check: bool) -> dict[str, NDArray[np.float64]]:
    """The whole series computed on the cluster of `client`, one task per
    chunk, laid end to end as each chunk arrives."""
    chunks = span.chunks(chunk_days)
    n = span.size
    result = {
        "jd_utc": np.empty(n),
        "gast": np.empty(n),
        "itrf_to_j2000": np.empty((n, 3, 3)),
    }
    max_days = max_ulp = 0.0
    futures = client.map(checked_chunk_series, chunks, span=span, check=check, pure=False)
    where = {f.key: c for f, c in zip(futures, chunks)}
    for future in as_completed(futures):
        chunk = where[future.key]
        part = future.result()
        for name, array in result.items():
            array[chunk.offset:chunk.offset + chunk.size] = part[name]
        if check:
            max_days = max(max_days, float(part["max_diff_days"]))
            max_ulp = max(max_ulp, float(part["max_diff_ulp"]))
        future.release()
    if check:
        result["max_diff_days"] = np.array(max_days)
        result["max_diff_ulp"] = np.array(max_ulp)
    return result


def parse_args(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0] if __doc__ else None)
    parser.add_argument("--start", type=datetime.date.fromisoformat, default=datetime.date(2023, 1, 1),
                        help="first day, 0h UTC (default 2023-01-01)")
    parser.add_argument("--days", type=int, default=365, help="number of days (default 365)")
    parser.add_argument("--cadence", type=int, default=1,
                        help="seconds between instants, a divisor of 86400 (default 1)")
    parser.add_argument("--chunk-days", type=int, default=1, help="whole days per task (default 1)")
    parser.add_argument("--workers", type=int, default=2,
                        help="worker processes of the LocalCluster (default 2)")
    parser.add_argument("--scheduler", help="address of an existing Dask scheduler instead of a LocalCluster")
    parser.add_argument("--no-check", dest="check", action="store_false",
                        help="skip the comparison with one linspace over the whole span")
    parser.add_argument("--save", help="write jd_utc, gast and itrf_to_j2000 to this .npz file")
    args = parser.parse_args(argv)
    if args.days < 1 or args.chunk_days < 1 or args.workers < 1:
        parser.error("--days, --chunk-days and --workers must be at least 1")
    if args.cadence < 1 or SECONDS_PER_DAY % args.cadence:
        parser.error("--cadence must be a whole number of seconds that divides 86400")
    # The last instant is written as a seconds field, a 32-bit integer.
    if args.days * SECONDS_PER_DAY - args.cadence > INT32_MAX:
        parser.error(f"--days must be at most {(INT32_MAX + args.cadence) // SECONDS_PER_DAY}")
    return args


def main(argv: list[str]) -> None:
    args = parse_args(argv)
    span = Span(args.start, args.days, args.cadence)
    first, last = span.first_and_last()
    print(f"{span.size} instants from {first} to {last} every {span.cadence} s, "
          f"in chunks of {min(args.chunk_days, span.days)} day(s)")
    if args.scheduler:
        cluster: LocalCluster | None = None
        client = Client(args.scheduler)
        where = f"scheduler {args.scheduler}"
    else:
        # One thread per worker: the module holds the interpreter lock for
        # every call, so threads would not compute in parallel.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
        where = "LocalCluster"
    try:
        workers = len(client.scheduler_info()["workers"])
        print(f"{where}: {workers} worker(s)")
        t0 = time.perf_counter()
        result = run(client, span, args.chunk_days, args.check)
        elapsed = time.perf_counter() - t0
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    megabytes = sum(result[k].nbytes for k in ("jd_utc", "gast", "itrf_to_j2000")) / 1e6
    print(f"computed and gathered in {elapsed:.2f} s ({elapsed / span.size * 1e9:.0f} ns per instant), "
          f"{megabytes:.0f} MB: jd_utc {result['jd_utc'].shape}, gast {result['gast'].shape}, "
          f"itrf_to_j2000 {result['itrf_to_j2000'].shape}")
    gast = result["gast"]
    print(f"GAST first {gast[0]:.12f} rad, last {gast[-1]:.12f} rad")
    print("ITRF -> J2000 at the last instant:")
    for row in result["itrf_to_j2000"][-1]:
        print("    [" + "  ".join(f"{x:+.12f}" for x in row) + "]")
    if args.check:
        print(f"largest |jd_utc - one linspace over the whole span|: {float(result['max_diff_days']):.3e} days "
              f"= {float(result['max_diff_ulp']):.0f} ulp")
    if args.save:
        arrays: dict[str, Any] = dict(result)
        np.savez(args.save, **arrays)
        print(f"wrote {args.save}")


if __name__ == "__main__":
    main(sys.argv[1:])
