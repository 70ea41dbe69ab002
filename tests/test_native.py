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
    """Compile `sources` (C++ files, or objects compiled before) and link them
    into the executable `output`; with "-c" in `flags`, compile the one
    source into the object `output` instead.

    The project's src/ is always on the include path.  Two sources are
    compiled at a time, each on its own core.  Fails the calling test with
    the compiler's messages if the build fails.
    """
    output = Path(output)
    compile_cmd = [cxx, *CXXFLAGS, *flags, f"-I{ROOT / 'src'}", *(f"-I{d}" for d in include_dirs)]
    if "-c" in flags:
        jobs = [([*compile_cmd, str(sources[0]), "-o", str(output)], output)]
    else:
        jobs = []
        objects = []
        for i, s in enumerate(sources):
            if Path(s).suffix == ".o":
                objects.append(Path(s))
            else:
                obj = output.with_name(f"{output.name}.{i}.o")
                jobs.append(([*compile_cmd, "-c", str(s), "-o", str(obj)], obj))
                objects.append(obj)
    running = []
    for cmd, _ in jobs:
        if len(running) == 2:
            _wait_for_compiler(*running.pop(0))
        running.append((cmd, subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)))
    for job in running:
        _wait_for_compiler(*job)
    if "-c" not in flags:
        link = [cxx, *CXXFLAGS, *flags, *(str(o) for o in objects), "-o", str(output)]
        _wait_for_compiler(link, subprocess.Popen(link, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
    return output


def _wait_for_compiler(cmd, proc):
    out, _ = proc.communicate()
    if proc.returncode != 0:
        pytest.fail(f"compilation failed: {' '.join(cmd)}\n{out}")


@pytest.fixture(scope="session")
def cxx():
    path = find_cxx()
    if path is None:
        pytest.skip("no C++ compiler found (tried $CXX, c++, g++, clang++)")
    return path


@pytest.fixture(scope="session")
def tables_dir(tmp_path_factory):
    return generate_tables(tmp_path_factory.mktemp("tables"))


# AddressSanitizer and UndefinedBehaviorSanitizer, where the compiler has
# them: the batched update must not touch memory past the end of a span, nor
# convert a double that does not fit into an integer (float-cast-overflow,
# which GCC leaves out of "undefined").  The first report fails the program.
SANITIZE = ["-O1", "-fsanitize=address,undefined,float-cast-overflow",
            "-fno-sanitize-recover=undefined,float-cast-overflow", "-fno-omit-frame-pointer"]


@pytest.fixture(scope="session")
def native_flags(cxx, tmp_path_factory):
    """The sanitizer flags where a program built with them links, else none."""
    tmp = tmp_path_factory.mktemp("probe")
    probe = tmp / "probe.cpp"
    probe.write_text("int main() { return 0; }\n")
    res = subprocess.run([cxx, *SANITIZE, str(probe), "-o", str(tmp / "probe")], capture_output=True)
    return SANITIZE if res.returncode == 0 else []


@pytest.fixture(scope="session")
def nutation_object(cxx, tables_dir, native_flags, tmp_path_factory):
    """src/frames/nutation.cpp compiled once for the programs that need it."""
    out = tmp_path_factory.mktemp("nutation") / "nutation.o"
    return compile_native(cxx, [ROOT / "src" / "frames" / "nutation.cpp"], out, include_dirs=[tables_dir],
                          flags=["-c", *native_flags])


def run_ok(exe):
    res = subprocess.run([str(exe)], capture_output=True, text=True)
    assert res.returncode == 0, res.stdout + res.stderr
    return res.stdout.strip().splitlines()


def test_nutation_fast_evaluation_and_values(cxx, tables_dir, native_flags, nutation_object, tmp_path):
    # nutation.hpp needs no Eigen; the sources are exactly what the series needs.
    exe = compile_native(
        cxx,
        [ROOT / "tests" / "native" / "test_nutation.cpp", nutation_object],
        tmp_path / "test_nutation",
        include_dirs=[tables_dir],
        flags=native_flags,
    )
    assert run_ok(exe) == ["ok"]


def eigen_dir():
    """Eigen's headers for a native test that needs them, or skip."""
    d = eigen_include_dir()
    if d is None:
        pytest.skip("Eigen 3.4's headers not found (neither the system's nor cmeel-eigen's)")
    return d


def test_update_builds_give_the_same_bits(cxx, tables_dir, native_flags, nutation_object, tmp_path):
    # Baseline and AVX2, one record and many at once, called directly.
    src = ROOT / "src"
    exe = compile_native(
        cxx,
        [ROOT / "tests" / "native" / "test_update_paths.cpp",
         src / "time" / "datetime.cpp", src / "time" / "calendar.cpp", src / "time" / "eop.cpp",
         src / "time" / "leap_seconds.cpp", src / "frames" / "nutation_many.cpp", nutation_object],
        tmp_path / "test_update_paths",
        include_dirs=[tables_dir, eigen_dir()],
        flags=["-Wno-psabi", *native_flags],
    )
    assert run_ok(exe)[-1] == "ok"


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


def test_the_module_holds_the_avx2_build_unless_pinned_to_the_baseline():
    # On x86-64 the module carries a build of the pipeline for AVX2, chosen
    # at run time, beside the baseline one; built with the CMake option
    # TELLURIX_BASELINE_ONLY it carries only the baseline build, which then
    # runs on every processor.  The CI stage that builds it so sets
    # TELLURIX_BASELINE_ONLY=1 for the tests.  The AVX2 build is the only
    # code of the module that uses the 256-bit registers.
    import platform

    import tellurix

    if platform.machine() not in ("x86_64", "AMD64"):
        pytest.skip("the AVX2 build exists on x86-64 only")
    objdump = shutil.which("objdump")
    if objdump is None:
        pytest.skip("objdump not found")
    code = subprocess.run([objdump, "-d", "--no-show-raw-insn", tellurix.__file__],
                          capture_output=True, text=True, check=True).stdout
    uses_ymm = "%ymm" in code
    assert uses_ymm == (os.environ.get("TELLURIX_BASELINE_ONLY") != "1")
