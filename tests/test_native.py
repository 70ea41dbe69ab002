"""Native tests: the C++ programs of tests/native, which call the core
directly, run and checked.

The programs are built by the CMake option TELLURIX_NATIVE_TESTS (CI builds
them in the sanitizer build, .ci/sanitize, so that they run once, under
AddressSanitizer and UndefinedBehaviorSanitizer); TELLURIX_NATIVE_TESTS_DIR
names the build directory that holds them.  Without it these tests skip.
"""
import os
import shutil
import subprocess
from pathlib import Path

import pytest


def find_cxx():
    """The system C++ compiler ($CXX, else c++, g++ or clang++), or None."""
    for name in filter(None, [os.environ.get("CXX"), "c++", "g++", "clang++"]):
        path = shutil.which(name)
        if path:
            return path
    return None


def native_program(name):
    """The path of the native test program `name`, or skip."""
    directory = os.environ.get("TELLURIX_NATIVE_TESTS_DIR")
    if not directory:
        pytest.skip("the native test programs are built with the CMake option TELLURIX_NATIVE_TESTS "
                    "and found through TELLURIX_NATIVE_TESTS_DIR (CI: .ci/sanitize)")
    exe = Path(directory) / name
    if not exe.is_file():
        pytest.fail(f"TELLURIX_NATIVE_TESTS_DIR={directory} holds no {name}")
    return exe


@pytest.mark.parametrize("program", [
    # The batched nutation series against the one-date one, and its values.
    "test_nutation",
    # Every build of the update pipeline against the others, bit for bit:
    # baseline and AVX2, one record and many at once, called directly.
    "test_update_paths",
    # The lane sine and cosine against the C library's, and alike on every
    # lane width.
    "test_sincos_pair",
    # The frame chain's steps of many records, both builds, against
    # DateTime's methods, bit for bit.
    "test_frame_paths",
    # The geodesy of many points on lanes, both builds, against the
    # one-point functions, bit for bit.
    "test_geodesy_paths",
    # The Sun's table on lanes, both builds, against the one-instant
    # evaluation, bit for bit.
    "test_sun_paths",
])
def test_native_program(program):
    res = subprocess.run([str(native_program(program))], capture_output=True, text=True)
    assert res.returncode == 0, res.stdout + res.stderr
    assert res.stdout.strip().splitlines()[-1] == "ok"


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
