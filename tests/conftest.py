import os
import pathlib
import tomllib

import numpy as np
import pytest
from hypothesis import HealthCheck, settings

ROOT = pathlib.Path(__file__).resolve().parent.parent


def pinned_iers_data_version():
    """The astropy-iers-data release that data/eop_daily.csv was made from,
    as pinned in the test extra."""
    with open(ROOT / "pyproject.toml", "rb") as fh:
        extra = tomllib.load(fh)["project"]["optional-dependencies"]["test"]
    (requirement,) = [r for r in extra if r.startswith("astropy-iers-data==")]
    return requirement.split("==")[1]


@pytest.fixture(scope="session")
def iers_data():
    """The astropy_iers_data package, if the installed release is the one the
    built-in table was made from; otherwise the test skips."""
    package = pytest.importorskip("astropy_iers_data")
    pinned = pinned_iers_data_version()
    if package.__version__ != pinned:
        pytest.skip(f"astropy-iers-data {package.__version__} is installed; "
                    f"the built-in table was made from {pinned}")
    return package


@pytest.fixture(scope="session")
def nutation_angles():
    """Mean obliquity, dpsi and deps (rad) read back from mod_to_tod matrices.

    N = R1(-eps - deps) R3(-dpsi) R1(eps) has row 0 = (cos dpsi, -sin dpsi cos eps,
    -sin dpsi sin eps) and column 0 = (cos dpsi, sin dpsi cos(eps + deps),
    sin dpsi sin(eps + deps)).  Each of these elements is one rounded product,
    so the ratios give the angles to a few 1e-17 rad whatever the size of dpsi.
    Works on one matrix or on a stack of shape (n, 3, 3).
    """
    def angles(n):
        n = np.asarray(n)
        eps = np.arctan(n[..., 0, 2] / n[..., 0, 1])
        eps_true = np.arctan(n[..., 2, 0] / n[..., 1, 0])
        dpsi = -np.sign(n[..., 0, 1]) * np.arcsin(np.hypot(n[..., 0, 1], n[..., 0, 2]))
        return eps, dpsi, eps_true - eps

    return angles


# ---- Property-based testing and the sanitizer run --------------------------

# Modest by default so the suite stays quick; `--hypothesis-profile=thorough`
# for a long local search.  No deadline: the sanitizer build runs every
# example several times slower, and a hang shows as a run that never ends.
settings.register_profile(
    "quick", max_examples=60, deadline=None, suppress_health_check=[HealthCheck.too_slow]
)
settings.register_profile(
    "thorough", max_examples=5000, deadline=None, suppress_health_check=[HealthCheck.too_slow]
)
settings.load_profile("quick")


def _asan_loaded():
    try:
        with open("/proc/self/maps") as f:
            return "libasan" in f.read()
    except OSError:
        return False


# True when the AddressSanitizer runtime is in this process (the sanitizer
# build of .ci/run and .ci/sanitize preloads it).
UNDER_ASAN = _asan_loaded()


# ---- Ctrl-C in a child process ----------------------------------------------

# Python source for a child process that interrupts a call as Ctrl-C would:
# call_interrupted(call, after) runs call() and raises KeyboardInterrupt,
# Ctrl-C's own exception, from the handler of a processor-time timer that
# fires `after` seconds in (a loaded machine delays the call and the timer
# alike), and only while the call runs, so that it cannot land anywhere
# else in the child (a timer that fires as the call returns is disarmed);
# True if the call was interrupted.  A signal of the child's own, so that
# it reaches the child however the tests were launched (a background job
# of a shell without job control starts with SIGINT ignored).
CALL_INTERRUPTED = """
import signal
def call_interrupted(call, after):
    armed = False
    def interrupt(signum, frame):
        if armed:
            raise KeyboardInterrupt
    signal.signal(signal.SIGPROF, interrupt)
    try:
        signal.setitimer(signal.ITIMER_PROF, after)
        armed = True
        try:
            call()
        finally:
            armed = False
            signal.setitimer(signal.ITIMER_PROF, 0)
    except KeyboardInterrupt:
        return True
    return False
"""


def pytest_configure(config):
    config.addinivalue_line(
        "markers",
        "real_allocator: measures resident memory or exhausts the allocator; skipped under "
        "AddressSanitizer, whose allocator holds freed blocks in quarantine, aborts instead of "
        "throwing std::bad_alloc, and cannot start under an address-space limit",
    )


def pytest_collection_modifyitems(config, items):
    if not UNDER_ASAN:
        return
    skip = pytest.mark.skip(reason="needs the real allocator, not AddressSanitizer's")
    for item in items:
        if item.get_closest_marker("real_allocator") is not None:
            item.add_marker(skip)
