# mypy: allow-untyped-calls
# (dask.distributed is not annotated throughout.)
"""A long series on a Dask cluster
===============================

A long series spread over a Dask cluster: GAST and the ITRF -> J2000
matrix at a fixed cadence over many days (at one second over a year, 31.5
million instants), one task per chunk of whole days, on worker processes.

Each chunk starts at an exact calendar instant, 0h UTC of its first day, and
is one tellurix.linspace from there to its last instant, so no chunk depends
on the rounding of another.  Each worker computes its chunks with the same
code as one process; the results come back as NumPy arrays and are laid end
to end.  Unless --no-check is given, each task also compares its jd_utc with
the elements of one linspace over the whole span, which differ from the
chunks' only by the rounding of the spacing, and the largest difference is
printed.

With --arrays CHUNK the same series is a dask.array instead: the instants
are numpy.datetime64 values (exact to the second, no rounding of a
spacing), cut into chunks of CHUNK instants anywhere, not only at whole
days, and each chunk goes through tellurix_np by map_blocks, the matrices
through tellurix_np.matrix itself.  Every
instant is then the same whatever the chunking.

Run:  python examples/dask_series.py [--start 2023-01-01] [--days 365]
          [--cadence 1] [--chunk-days 1] [--arrays CHUNK] [--workers 2]
          [--scheduler ADDRESS] [--no-check] [--save OUT.npz]

Without --scheduler the script starts a LocalCluster of --workers worker
processes, one thread each, on this machine (--workers 0: no Dask, every
chunk in this process); with --scheduler it uses an existing Dask cluster
(tcp://HOST:PORT), whose workers need tellurix and NumPy installed.  Needs
the dask extra: pip install ".[dask]".
"""
from __future__ import annotations

import argparse
import datetime
import sys
import time
from typing import Any, Iterator, NamedTuple

import numpy as np
from numpy.typing import NDArray

import tellurix
import tellurix_np

try:
    import dask.array as da
    from dask.base import compute
    from dask.distributed import Client, LocalCluster, as_completed
except ImportError:
    sys.exit('this example needs dask.distributed: pip install ".[dask]"')

SECONDS_PER_DAY = 86400
INT32_MAX = 2**31 - 1

Part = dict[str, NDArray[np.float64]]


def to_tellurix(t: datetime.datetime) -> tellurix.DateTime:
    return tellurix.DateTime(t.year, t.month, t.day, t.hour, t.minute, t.second)


class Days(NamedTuple):
    """Whole days from 0h UTC of `start`, one instant every `cadence`
    seconds; `offset` is the index of the first instant in the whole span
    when these days are one chunk of it."""
    start: datetime.date
    days: int
    cadence: int
    offset: int = 0

    @property
    def size(self) -> int:
        return self.days * SECONDS_PER_DAY // self.cadence

    def first_and_last(self) -> tuple[tellurix.DateTime, tellurix.DateTime]:
        """The first and the last instant, exact calendar instants."""
        first = datetime.datetime(self.start.year, self.start.month, self.start.day)
        last = first + datetime.timedelta(seconds=(self.size - 1) * self.cadence)
        return to_tellurix(first), to_tellurix(last)

    def chunks(self, chunk_days: int) -> list[Days]:
        """These days cut into chunks of `chunk_days` (the last one may be
        shorter)."""
        return [Days(self.start + datetime.timedelta(days=d), min(chunk_days, self.days - d), self.cadence,
                     self.offset + d * SECONDS_PER_DAY // self.cadence)
                for d in range(0, self.days, chunk_days)]


def chunk_series(chunk: Days) -> Part:
    """jd_utc (days), GAST (rad) and the ITRF -> J2000 matrices of one chunk:
    one linspace from its first instant to its last."""
    arr = tellurix.linspace(*chunk.first_and_last(), chunk.size)
    return {
        "jd_utc": np.array(arr.jd_utc()),
        "gast": np.array(arr.gast()),
        "itrf_to_j2000": np.array(arr.itrf_to_j2000()),
    }


def whole_span_jd_utc(span: Days, offset: int, count: int) -> NDArray[np.float64]:
    """jd_utc of the elements offset .. offset + count - 1 of one linspace
    over the whole span, each made as linspace makes it:
    jd_to_datetime(i * step + start), step = (end - start) / (size - 1)."""
    first, last = span.first_and_last()
    start = first.jd_utc
    step = (last.jd_utc - start) / (span.size - 1) if span.size > 1 else 0.0
    return np.array([tellurix.jd_to_datetime(i * step + start).jd_utc for i in range(offset, offset + count)])


def checked_chunk_series(chunk: Days, span: Days, check: bool) -> Part:
    """chunk_series, and when asked the largest difference of its jd_utc
    from the whole-span linspace, in days and in units in the last place."""
    out = chunk_series(chunk)
    if check:
        reference = whole_span_jd_utc(span, chunk.offset, chunk.size)
        diff = np.abs(out["jd_utc"] - reference)
        out["max_diff_days"] = np.array(diff.max())
        out["max_diff_ulp"] = np.array((diff / np.spacing(reference)).max())
    return out


def computed_parts(client: Client | None, chunks: list[Days], span: Days, check: bool) -> Iterator[tuple[Days, Part]]:
    """Each chunk with its result: one task per chunk on the cluster of
    `client`, in the order they finish, or one after another in this
    process without a client."""
    if client is None:
        for chunk in chunks:
            yield chunk, checked_chunk_series(chunk, span, check)
        return
    futures = client.map(checked_chunk_series, chunks, span=span, check=check, pure=False)
    chunk_of = {f.key: c for f, c in zip(futures, chunks)}
    for future in as_completed(futures):
        yield chunk_of[future.key], future.result()
        future.release()  # the worker may drop its copy


def run(client: Client | None, span: Days, chunk_days: int, check: bool) -> Part:
    """The whole series, its chunks laid end to end as they arrive."""
    n = span.size
    result = {"jd_utc": np.empty(n), "gast": np.empty(n), "itrf_to_j2000": np.empty((n, 3, 3))}
    max_days = max_ulp = 0.0
    for chunk, part in computed_parts(client, span.chunks(chunk_days), span, check):
        for name, array in result.items():
            array[chunk.offset:chunk.offset + chunk.size] = part[name]
        if check:
            max_days = max(max_days, float(part["max_diff_days"]))
            max_ulp = max(max_ulp, float(part["max_diff_ulp"]))
    if check:
        result["max_diff_days"] = np.array(max_days)
        result["max_diff_ulp"] = np.array(max_ulp)
    return result


def block_scales(t: NDArray[np.datetime64]) -> NDArray[np.float64]:
    """jd_utc (days) and GAST (rad) of each instant of a block of datetime64
    values: shape (len(t), 2)."""
    q = tellurix_np.derive(t)
    return np.stack([q.jd_utc, q.gast], axis=1)


def run_arrays(client: Client | None, span: Days, chunk: int) -> Part:
    """The whole series as one dask.array over the datetime64 instants, in
    chunks of `chunk` instants, on the cluster of `client` (or in this
    process without one)."""
    start = np.datetime64(datetime.datetime(span.start.year, span.start.month, span.start.day), "s")
    offsets = da.arange(0, span.size, chunks=chunk, dtype=np.int64) * span.cadence
    instants = offsets.map_blocks(lambda s: start + s.astype("m8[s]"), dtype="M8[s]")
    scales = instants.map_blocks(block_scales, dtype=np.float64, new_axis=1, chunks=(instants.chunks[0], (2,)))
    # A function of tellurix_np goes to the workers as it is (it pickles by
    # reference, as NumPy's functions do): matrix(frm, to, t) of each block.
    matrices = da.map_blocks(tellurix_np.matrix, "itrf", "j2000", instants, dtype=np.float64, new_axis=[1, 2],
                             chunks=(instants.chunks[0], (3,), (3,)))
    if client is not None:
        values, itrf_to_j2000 = (f.result() for f in client.compute([scales, matrices]))
    else:
        values, itrf_to_j2000 = compute(scales, matrices, scheduler="sync")
    return {
        "jd_utc": np.ascontiguousarray(values[:, 0]),
        "gast": np.ascontiguousarray(values[:, 1]),
        "itrf_to_j2000": itrf_to_j2000,
    }


def parse_args(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description="A long series of GAST and ITRF -> J2000 matrices on Dask.")
    parser.add_argument("--start", type=datetime.date.fromisoformat, default=datetime.date(2023, 1, 1),
                        help="first day, from 0h UTC (default 2023-01-01)")
    parser.add_argument("--days", type=int, default=365, help="number of days (default 365)")
    parser.add_argument("--cadence", type=int, default=1,
                        help="seconds between instants, a divisor of 86400 (default 1)")
    parser.add_argument("--chunk-days", type=int, default=1, help="whole days per task (default 1)")
    parser.add_argument("--arrays", type=int, metavar="CHUNK",
                        help="a dask.array of datetime64 instants through tellurix_np, in chunks of "
                             "CHUNK instants, instead of one linspace per chunk of days")
    parser.add_argument("--workers", type=int, default=2,
                        help="worker processes of the LocalCluster (default 2); 0 computes every "
                             "chunk in this process, one after another, without Dask")
    parser.add_argument("--scheduler", help="address of an existing Dask scheduler, instead of a LocalCluster")
    parser.add_argument("--no-check", dest="check", action="store_false",
                        help="skip the comparison with one linspace over the whole span")
    parser.add_argument("--save", help="write jd_utc, gast and itrf_to_j2000 to this .npz file")
    args = parser.parse_args(argv)
    if args.days < 1 or args.chunk_days < 1 or args.workers < 0:
        parser.error("--days and --chunk-days must be at least 1, --workers at least 0")
    if args.arrays is not None and args.arrays < 1:
        parser.error("--arrays must be at least 1")
    if args.cadence < 1 or SECONDS_PER_DAY % args.cadence:
        parser.error("--cadence must be a whole number of seconds that divides 86400")
    # linspace takes its length as a signed 32-bit integer.
    if min(args.chunk_days, args.days) * SECONDS_PER_DAY // args.cadence > INT32_MAX:
        parser.error("--chunk-days too large: a chunk must have at most 2**31 - 1 instants")
    try:
        args.start + datetime.timedelta(days=args.days)
    except OverflowError:
        parser.error("the span must end before the year 10000")
    return args


def main(argv: list[str]) -> None:
    args = parse_args(argv)
    span = Days(args.start, args.days, args.cadence)
    first, last = span.first_and_last()
    if args.arrays is None:
        print(f"{span.size} instants from {first} to {last} every {span.cadence} s, "
              f"in chunks of {min(args.chunk_days, span.days)} day(s)")
    else:
        print(f"{span.size} instants from {first} to {last} every {span.cadence} s, "
              f"a dask.array of datetime64 in chunks of {min(args.arrays, span.size)} instants")
    cluster: LocalCluster | None = None
    client: Client | None = None
    if args.scheduler:
        client = Client(args.scheduler)
        where = f"scheduler {args.scheduler}"
    elif args.workers > 0:
        # One thread per worker: the module holds the interpreter lock for
        # every call, so threads would not compute in parallel.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
        where = "LocalCluster"
    try:
        if client is None:
            print("no cluster: every chunk in this process")
        else:
            print(f"{where}: {len(client.scheduler_info()['workers'])} worker(s)")
        t0 = time.perf_counter()
        if args.arrays is None:
            result = run(client, span, args.chunk_days, args.check)
        else:
            result = run_arrays(client, span, args.arrays)
        elapsed = time.perf_counter() - t0
    finally:
        if client is not None:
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
    if args.check and args.arrays is None:
        print(f"largest |jd_utc - one linspace over the whole span|: {float(result['max_diff_days']):.3e} days "
              f"= {float(result['max_diff_ulp']):.0f} ulp")
    if args.save:
        arrays: dict[str, Any] = dict(result)
        np.savez(args.save, **arrays)
        print(f"wrote {args.save}")


if __name__ == "__main__":
    main(sys.argv[1:])
