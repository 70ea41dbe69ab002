"""No leaks: creating and dropping many objects of every kind, on the normal
and on the error paths, leaves the process's resident memory where it was."""

import gc
import math
import os

import pytest

import tellurix as tx
from tellurix import DateTime, DateTimeArray, TimeDelta

STATM = "/proc/self/statm"
MATRICES = ("gtod_to_itrf", "teme_to_gtod", "tod_to_teme", "mod_to_tod", "j2000_to_mod",
            "itrf_to_j2000")
FLOAT_ACCESSORS = ("jd_utc", "jd_ut1", "jd_tai", "jd_tt", "mjd_utc", "mjd_ut1", "mjd_tai",
                   "mjd_tt", "gast", "gmst", "py", "px", "tai_minus_utc", "ut1_minus_utc")


def resident_bytes():
    with open(STATM) as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def datetimes(rounds):
    """2 * rounds DateTime and 2 * rounds TimeDelta objects, each made and dropped."""
    base, td = DateTime(2020, 2, 28, 23, 59, 59), tx.seconds(1)
    for i in range(rounds):
        DateTime(2020, 1, 1 + i % 28, 0, 0, i % 60, i)
        base + td                                     # DateTime from a shift
        TimeDelta(i, 1, 2, 3, 4, 5, 6)
        base - base                                   # TimeDelta from a difference


def matrices(rounds):
    """6 * rounds matrices and rounds repr/str texts."""
    dt = DateTime(2020, 3, 20, 12)
    for _ in range(rounds):
        for name in MATRICES:
            getattr(dt, name)()
        repr(dt), str(tx.days(3))


def arrays(rounds):
    """rounds arrays of 2000 instants (about 350 kB of records each), every
    float accessor, one matrix accessor in turn, copies and indexing."""
    a, b = DateTime(2020, 1, 1), DateTime(2020, 12, 31)
    for i in range(rounds):
        arr = tx.linspace(a, b, 2000) if i % 2 else tx.arange(a, b, tx.hours(4))
        for name in FLOAT_ACCESSORS:
            getattr(arr, name)()
        if i % 10 == 0:
            getattr(arr, MATRICES[i // 10 % 6])()
        DateTimeArray(arr)
        arr[1999]


def failures(rounds):
    """Every documented exception, raised rounds times each; the messages are
    built in C++ strings, so a lost one would show here."""
    arr = DateTimeArray([DateTime(2020, 1, 1)])
    calls = (
        lambda: DateTime(0, 0, 0, 0, 0, 2**31 - 1, 2**31 - 1),    # OverflowError
        lambda: DateTime(2**31 - 1, 1, 1) + tx.years(1),          # OverflowError
        lambda: tx.jd_to_datetime(math.nan),                      # ValueError
        lambda: tx.linspace(arr[0], arr[0], -1),                  # ValueError
        lambda: tx.arange(arr[0], arr[0], TimeDelta()),           # ValueError
        lambda: arr[5],                                           # IndexError
        lambda: DateTime(2020.0, 1, 1),                           # TypeError
        lambda: DateTimeArray([arr[0], None]),                    # TypeError
    )
    for _ in range(rounds):
        for call in calls:
            try:
                call()
            except (OverflowError, ValueError, IndexError, TypeError):
                pass
            else:
                raise AssertionError("expected an exception")


# Each workload, with its full count.  A lost record would show far beyond the
# margin: a million DateTime records are 176 MB, 10,000 NumPy arrays with
# their 72-byte buffers about 12 MB, 100 arrays 35 MB; the margin only absorbs
# the allocators' own bookkeeping.
WORKLOADS = [
    (datetimes, 500_000),   # 1,000,000 DateTime and 1,000,000 TimeDelta
    (matrices, 10_000),     # 60,000 matrices
    (arrays, 100),
    (failures, 20_000),
]
RSS_MARGIN = 2 * 2**20


@pytest.mark.real_allocator
@pytest.mark.skipif(not os.path.exists(STATM), reason="resident size is read from Linux /proc")
@pytest.mark.parametrize("workload, rounds", WORKLOADS, ids=[w.__name__ for w, _ in WORKLOADS])
def test_making_and_dropping_objects_leaves_resident_memory_unchanged(workload, rounds):
    # A short round first, so that lazily made state (NumPy's import, the
    # allocators' arenas, exception types) is already in the baseline.
    workload(max(1, rounds // 100))
    gc.collect()
    before = resident_bytes()
    workload(rounds)
    gc.collect()
    assert resident_bytes() - before < RSS_MARGIN
