"""A build is for the interpreter that built it: the module's entry refuses
any other minor version with one message that quotes the version it was
compiled for.

The built module is loaded directly (by its path) into the other CPython
interpreters found on this machine.  Lazy symbol binding lets the entry run
even where the other interpreter lacks a C API function that the module
uses: its version check comes before any of them is called.
"""
import glob
import json
import os
import shutil
import subprocess
import sys

import pytest

import tellurix

COMPILED_FOR = f"{sys.version_info.major}.{sys.version_info.minor}"

LOAD = """
import importlib.machinery, importlib.util, json, os, sys
sys.setdlopenflags(os.RTLD_LAZY)
path = sys.argv[1]
loader = importlib.machinery.ExtensionFileLoader("tellurix", path)
spec = importlib.util.spec_from_file_location("tellurix", path, loader=loader)
try:
    importlib.util.module_from_spec(spec)
except ImportError as e:
    outcome = f"{type(e).__name__}: {e}"
else:
    outcome = "imported"
print(json.dumps([outcome, sys.version]))
"""


def other_interpreters():
    """One CPython 3.x interpreter per other minor version, from PATH or
    pyenv's versions directory."""
    found = {}
    pyenv = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))
    for minor in range(8, 16):
        version = f"3.{minor}"
        if version == COMPILED_FOR:
            continue
        candidates = [shutil.which(f"python{version}")]
        candidates += sorted(glob.glob(os.path.join(pyenv, "versions", f"{version}.[0-9]*", "bin", f"python{version}")))
        for exe in filter(None, candidates):
            try:
                res = subprocess.run([exe, "-c", "import sys; print(sys.version_info[:2])"],
                                     capture_output=True, text=True, timeout=30)
            except OSError:
                continue
            if res.returncode == 0 and res.stdout.strip() == str((3, minor)):
                found[version] = exe
                break
    return found


OTHERS = other_interpreters()


def test_the_building_interpreter_imports_it():
    assert tellurix.__file__.endswith(".so")
    assert tellurix.DateTime(2020, 1, 1).jd_utc == 2458849.5


@pytest.mark.skipif(not OTHERS, reason="no CPython of another minor version on this machine")
@pytest.mark.parametrize("version", sorted(OTHERS))
def test_another_minor_version_is_refused(version):
    res = subprocess.run([OTHERS[version], "-c", LOAD, tellurix.__file__], capture_output=True, text=True,
                         timeout=60)
    assert res.returncode == 0, res.stderr
    message, interpreter_version = json.loads(res.stdout)
    assert message == (
        f"ImportError: Python version mismatch: module was compiled for Python {COMPILED_FOR}, "
        f"but the interpreter version is incompatible: {interpreter_version}."
    )


@pytest.mark.skipif(not OTHERS, reason="no CPython of another minor version on this machine")
@pytest.mark.parametrize("version", sorted(OTHERS))
def test_another_minor_version_does_not_find_it(version):
    # What a user meets first (README): the file's name carries the tag of
    # the interpreter that built it, so another minor version's import
    # system passes it by, and `import tellurix` finds no module at all.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(tellurix.__file__))
    res = subprocess.run([OTHERS[version], "-c", "import tellurix"], capture_output=True, text=True, timeout=60,
                         env=env, cwd=os.path.dirname(os.path.dirname(tellurix.__file__)))
    assert res.returncode == 1
    # (CPython 3.15 adds that a module of that name was found for another
    # version.)
    assert res.stderr.strip().splitlines()[-1].startswith("ModuleNotFoundError: No module named 'tellurix'")
