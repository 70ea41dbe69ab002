"""What a build of the two modules is: tellurix_np.build_info() against the
files themselves, the symbols each module exports, and the two modules in
one process in either import order (each may carry its own C++ runtime)."""
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

import tellurix
import tellurix_np as tn

MODULES = {"tellurix": tellurix.__file__, "tellurix_np": tn.__file__}
BASELINE_ONLY = os.environ.get("TELLURIX_BASELINE_ONLY") == "1"


def tool(name):
    path = shutil.which(name)
    if path is None:
        pytest.skip(f"{name} not found")
    return path


def run(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True, check=True).stdout


def cpu_flags():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("flags"):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return None


def test_build_info_names_the_compiler_library_and_glibc_of_the_files():
    info = tn.build_info()
    assert set(info) == {"compiler", "compiler_version", "cxx_library", "glibc", "vector_path"}
    assert info["compiler"] in ("gcc", "clang")
    assert re.fullmatch(r"\d+\.\d+\.\d+", info["compiler_version"])
    assert re.fullmatch(r"(libc\+\+|libstdc\+\+) \S.*", info["cxx_library"])
    readelf = tool("readelf")
    glibc = tuple(map(int, info["glibc"].split(".")))
    for name, path in MODULES.items():
        dynamic = run(readelf, "-d", "-W", path)
        # libc++ is linked into the module; libstdc++ is the system's.
        assert ("libstdc++.so" in dynamic) == info["cxx_library"].startswith("libstdc++"), name
        # No glibc symbol version newer than the glibc the build says it
        # targets: the module loads on that glibc.
        needed = {tuple(map(int, v.split("."))) for v in re.findall(r"\bGLIBC_(\d+(?:\.\d+)+)", run(readelf, "-V", "-W", path))}
        assert needed and max(needed) <= glibc, (name, sorted(needed))


def test_the_vector_path_is_the_one_the_processor_allows():
    # build_info asks the same run-time dispatch as the pipeline; the
    # baseline-only build (TELLURIX_BASELINE_ONLY, .ci/run) has no other path.
    flags = cpu_flags()
    if BASELINE_ONLY:
        assert tn.build_info()["vector_path"] == "baseline"
    elif flags is None:
        pytest.skip("no /proc/cpuinfo to say whether the processor has AVX2")
    else:
        assert tn.build_info()["vector_path"] == ("avx2" if "avx2" in flags else "baseline")


# Mangled names of the standard library's own objects (anything in std::,
# as object, function, const or volatile member function, function-local
# static, typeinfo, typeinfo name or virtual table) and
# the typeinfo of arrays of a fundamental type (char[9]: thrown or caught
# string literals).  A build against the shared libstdc++ must export those
# it instantiates, as GCC gives them default visibility so that the process
# holds one of each (without link-time optimisation, as in the sanitizer
# build, it keeps more of them); a build with libc++ linked in exports none.
STD_OBJECTS = re.compile(r"_Z(T[ISV])?(Z?N[rVK]*)?St|_ZT[IS]A\d+_[a-z]$")


@pytest.mark.parametrize("name", MODULES)
def test_each_module_exports_only_its_entry_point(name):
    # Nothing of the core nor of a static C++ library leaks into the process,
    # where it could be interposed by, or interpose on, another module.
    out = run(tool("readelf"), "--dyn-syms", "-W", MODULES[name])
    exported = set()
    for line in out.splitlines():
        f = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(f) >= 8 and f[0].endswith(":") and f[4] in ("GLOBAL", "WEAK") and f[6] != "UND":
            exported.add(f[7].split("@")[0])
    assert f"PyInit_{name}" in exported
    others = exported - {f"PyInit_{name}"}
    if tn.build_info()["cxx_library"].startswith("libstdc++"):
        others = {s for s in others if not STD_OBJECTS.match(s)}
    if "libasan" in run(tool("readelf"), "-d", "-W", MODULES[name]):
        # The sanitizer build (.ci/sanitize): AddressSanitizer's own markers.
        others = {s for s in others if not s.startswith(("__asan", "___asan", "__odr_asan", "__ubsan"))}
    assert not others


# Each call raises a C++ exception that pybind11 translates; with each module
# holding its own copy of the C++ runtime, a module that shared its
# translators with the other would report "Caught an unknown exception!"
# (RuntimeError) instead.  The address-space cap makes the allocations fail
# whatever the host's overcommit policy.
ORDER_CHILD = r"""
import json, resource, sys
cap = 16 * 2**30
resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
if sys.argv[1] == "tellurix_first":
    import tellurix as tx, tellurix_np as tn
else:
    import tellurix_np as tn, tellurix as tx
import numpy as np
a, b = tx.DateTime(2020, 1, 1), tx.DateTime(2020, 1, 2)
calls = {
    "tellurix index": lambda: tx.DateTimeArray([a, b])[5],
    "tellurix value": lambda: tx.linspace(a, b, -1),
    "tellurix overflow": lambda: tx.DateTime(2000, 1, 2**31 - 1, 24),
    "tellurix memory": lambda: tx.linspace(a, b, 2**31 - 1),
    "tellurix_np value": lambda: tn.derive([2451545.0, float("nan")]),
    "tellurix_np type": lambda: tn.derive("2020-01-01"),
    "tellurix_np key": lambda: tn.derive(2451545.0)["nope"],
    "tellurix_np memory": lambda: tn.derive(np.broadcast_to(2451545.0, (2**40,))),
    "tellurix_np frame": lambda: tn.matrix("ecef", "itrf", 2451545.0),
}
report = {}
for name, call in calls.items():
    try:
        call()
        report[name] = "returned"
    except BaseException as e:
        report[name] = type(e).__name__
print(json.dumps(report))
"""

EXPECTED = {
    "tellurix index": "IndexError", "tellurix value": "ValueError", "tellurix overflow": "OverflowError",
    "tellurix memory": "MemoryError", "tellurix_np value": "ValueError", "tellurix_np type": "TypeError",
    "tellurix_np key": "KeyError", "tellurix_np memory": "MemoryError", "tellurix_np frame": "ValueError",
}


@pytest.mark.real_allocator
@pytest.mark.parametrize("order", ["tellurix_first", "tellurix_np_first"])
def test_both_import_orders_translate_every_exception(order):
    child = subprocess.run([sys.executable, "-c", ORDER_CHILD, order], capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    assert json.loads(child.stdout) == EXPECTED
