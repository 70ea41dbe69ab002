"""Native tests: C++ programs built from the core sources and run.

`compile_native` is a plain function so that other harnesses (benchmarks)
can build their own programs the same way.
"""
import glob
import importlib.metadata
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
# The module's own floating-point settings: no contraction into FMA.
CXXFLAGS = ["-std=c++17", "-O2", "-ffp-contract=off"]


def find_cxx():
    """The system C++ compiler ($CXX, else c++, g++ or clang++), or None."""
    for name in filter(None, [os.environ.get("CXX"), "c++", "g++", "clang++"]):
        path = shutil.which(name)
        if path:
            return path
    return None


def eigen_version(include_dir):
    """(world, major) version of the Eigen headers in `include_dir`, or None."""
    try:
        macros = (Path(include_dir) / "Eigen" / "src" / "Core" / "util" / "Macros.h").read_text()
    except OSError:
        return None
    found = [re.search(rf"#define EIGEN_{part}_VERSION (\d+)", macros) for part in ("WORLD", "MAJOR")]
    return tuple(int(m.group(1)) for m in found) if all(found) else None


def eigen_include_dir():
    """The Eigen 3.4 headers: the system's /usr/include/eigen3 where it holds
    Eigen 3.4, else those of the cmeel-eigen wheel (the test extra), which
    installs them under site-packages/cmeel.prefix/include/eigen3; None if
    neither is there."""
    candidates = [Path("/usr/include/eigen3")]
    candidates += [Path(p) / "cmeel.prefix" / "include" / "eigen3" for p in sys.path if p]
    for d in candidates:
        if eigen_version(d) == (3, 4):
            return d
    return None


def generate_tables(out_dir):
    """The table include files generated from data/, as the build makes them."""
    res = subprocess.run([sys.executable, str(ROOT / "tools" / "gen_tables.py"), str(ROOT / "data"), str(out_dir)],
                         capture_output=True, text=True)
    if res.returncode != 0:
        pytest.fail(f"table generation failed:\n{res.stdout}{res.stderr}")
    return Path(out_dir)


def compile_native(cxx, sources, output, include_dirs=(), flags=()):
    """Compile and link `sources` into the executable `output`.

    The project's src/ is always on the include path.  Fails the calling test
    with the compiler's messages if the build fails.
    """
    cmd = [cxx, *CXXFLAGS, *flags, f"-I{ROOT / 'src'}", *(f"-I{d}" for d in include_dirs),
           *(str(s) for s in sources), "-o", str(output)]
    res = subprocess.run(cmd, capture_output=True, text=True)
    if res.returncode != 0:
        pytest.fail(f"compilation failed: {' '.join(cmd)}\n{res.stdout}{res.stderr}")
    return Path(output)


@pytest.fixture(scope="session")
def cxx():
    path = find_cxx()
    if path is None:
        pytest.skip("no C++ compiler found (tried $CXX, c++, g++, clang++)")
    return path


@pytest.fixture(scope="session")
def tables_dir(tmp_path_factory):
    return generate_tables(tmp_path_factory.mktemp("tables"))


def test_nutation_fast_evaluation_and_values(cxx, tables_dir, tmp_path):
    # nutation.hpp needs no Eigen; the sources are exactly what the series needs.
    exe = compile_native(
        cxx,
        [ROOT / "tests" / "native" / "test_nutation.cpp",
         ROOT / "src" / "frames" / "nutation.cpp"],
        tmp_path / "test_nutation",
        include_dirs=[tables_dir],
    )
    res = subprocess.run([str(exe)], capture_output=True, text=True)
    assert res.returncode == 0, res.stdout + res.stderr
    assert res.stdout.strip() == "ok"


def eigen_dir():
    """Eigen's headers for a native test that needs them, or skip."""
    d = eigen_include_dir()
    if d is None:
        pytest.skip("Eigen 3.4's headers not found (neither the system's nor cmeel-eigen's)")
    return d


# AddressSanitizer, where the compiler has it: the batched update must not
# touch memory past the end of a span.  (The sanitizer run of the whole
# suite, .ci/sanitize, adds UndefinedBehaviorSanitizer on the module itself;
# here it would double the compile time.)
SANITIZE = ["-O1", "-fsanitize=address", "-fno-omit-frame-pointer"]


def sanitizer_flags(cxx, tmp_path):
    probe = tmp_path / "probe.cpp"
    probe.write_text("int main() { return 0; }\n")
    res = subprocess.run([cxx, *SANITIZE, str(probe), "-o", str(tmp_path / "probe")], capture_output=True)
    return SANITIZE if res.returncode == 0 else []


def test_update_builds_give_the_same_bits(cxx, tables_dir, tmp_path):
    # Baseline and AVX2, one record and many at once, called directly.
    src = ROOT / "src"
    exe = compile_native(
        cxx,
        [ROOT / "tests" / "native" / "test_update_paths.cpp",
         src / "time" / "datetime.cpp", src / "time" / "calendar.cpp", src / "time" / "eop.cpp",
         src / "time" / "leap_seconds.cpp", src / "frames" / "nutation.cpp",
         src / "frames" / "nutation_many.cpp"],
        tmp_path / "test_update_paths",
        include_dirs=[tables_dir, eigen_dir()],
        flags=["-Wno-psabi", *sanitizer_flags(cxx, tmp_path)],
    )
    res = subprocess.run([str(exe)], capture_output=True, text=True)
    assert res.returncode == 0, res.stdout + res.stderr
    assert res.stdout.strip().splitlines()[-1] == "ok", res.stdout


def test_two_lane_sine_and_cosine(cxx, tmp_path):
    exe = compile_native(cxx, [ROOT / "tests" / "native" / "test_sincos_pair.cpp"], tmp_path / "test_sincos_pair")
    res = subprocess.run([str(exe)], capture_output=True, text=True)
    assert res.returncode == 0, res.stdout + res.stderr
    assert res.stdout.strip() == "ok"


def test_eigen_headers_are_found_where_installed():
    # The test extra installs cmeel-eigen, so with it the helper must find
    # Eigen 3.4 (the system's copy or the wheel's).
    try:
        importlib.metadata.version("cmeel-eigen")
    except importlib.metadata.PackageNotFoundError:
        pytest.skip("cmeel-eigen is not installed")
    found = eigen_include_dir()
    assert found is not None and eigen_version(found) == (3, 4)
    assert (found / "Eigen" / "Core").is_file()
