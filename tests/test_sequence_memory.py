"""Memory behaviour of the sequences: no growth across repeated use, and
MemoryError (not a crash) for a count that memory cannot hold."""

import gc
import json
import os
import subprocess
import sys
import textwrap

import pytest

import tellurix as tx
from tellurix import DateTime, DateTimeArray

STATM = "/proc/self/statm"

# A 200,000-element array holds about 35 MB of records, so losing even one of
# them per round would show far beyond this margin, which only absorbs the
# allocator's own bookkeeping.
RSS_MARGIN = 4 * 2**20


def resident_bytes():
    with open(STATM) as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def build_only(a, b):
    tx.linspace(a, b, 200_000)


def build_and_read(a, b):
    arr = tx.linspace(a, b, 200_000)
    arr.jd_utc()
    arr.gast()
    arr.itrf_to_j2000()
    arr[199_999]
    list(DateTimeArray(tx.linspace(a, b, 2_000)))


def build_by_arange(a, b):
    tx.arange(a, b, tx.seconds(13))


@pytest.mark.real_allocator
@pytest.mark.skipif(not os.path.exists(STATM), reason="resident size is read from Linux /proc")
@pytest.mark.parametrize("use", [build_only, build_and_read, build_by_arange])
def test_repeated_sequences_leave_resident_memory_unchanged(use):
    a, b = DateTime(2020, 1, 1), DateTime(2020, 1, 31)
    # One round first, so that lazily made state (NumPy, allocator arenas)
    # is already in the baseline.
    use(a, b)
    gc.collect()
    before = resident_bytes()
    for _ in range(10):
        use(a, b)
    gc.collect()
    assert resident_bytes() - before < RSS_MARGIN


# 2**31 - 1 records of 176 bytes need about 378 GB; 2e9 one-nanosecond steps
# over two seconds need about 352 GB.  The child caps its address space so the
# allocation fails the same way whatever the host's overcommit policy is.
MEMORY_CHILD = textwrap.dedent(
    """
    import json, resource
    cap = 16 * 2**30
    resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
    import tellurix as tx
    a = tx.DateTime(2020, 1, 1)
    calls = {
        "linspace": lambda: tx.linspace(a, tx.DateTime(2020, 1, 2), 2**31 - 1),
        "arange": lambda: tx.arange(a, tx.DateTime(2020, 1, 1, 0, 0, 2), tx.nanoseconds(1)),
    }
    report = {}
    for name, call in calls.items():
        try:
            report[name] = "returned %d" % len(call())
        except BaseException as e:
            report[name] = type(e).__name__
    report["after"] = len(tx.linspace(a, a, 3))
    print(json.dumps(report))
    """
)


@pytest.mark.real_allocator
@pytest.mark.skipif(sys.platform == "win32", reason="the address-space cap is POSIX")
def test_count_beyond_memory_raises_memory_error():
    child = subprocess.run(
        [sys.executable, "-c", MEMORY_CHILD], capture_output=True, text=True, timeout=120
    )
    assert child.returncode == 0, child.stderr
    assert json.loads(child.stdout) == {"linspace": "MemoryError", "arange": "MemoryError", "after": 3}


def always_overcommits():
    try:
        with open("/proc/sys/vm/overcommit_memory") as f:
            return f.read().strip() == "1"
    except OSError:
        return False


@pytest.mark.real_allocator
@pytest.mark.skipif(always_overcommits(), reason="the host grants any reservation and fails later")
def test_count_beyond_memory_raises_memory_error_in_process():
    # Without a cap: a 378 GB reservation exceeds the memory of this host.
    with pytest.raises(MemoryError):
        tx.linspace(DateTime(2020, 1, 1), DateTime(2020, 1, 2), 2**31 - 1)
