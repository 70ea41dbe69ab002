"""Both modules initialise in the main interpreter only: imported in a
sub-interpreter (first there, or after the main interpreter) they raise an
ImportError that says so, where pybind11's initialisation would wait for
the interpreter lock for ever.

Each case runs in a child process with a time limit, so that a hang fails
the test instead of stopping the suite.  The sub-interpreter comes from the
running CPython's private module (_xxsubinterpreters up to 3.12,
_interpreters from 3.13), made with the legacy configuration (the main
interpreter's lock), which lets a single-phase module's entry run; the test
skips where the interpreter has neither module.
"""
import importlib
import subprocess
import sys

import pytest


def subinterpreter_module():
    """The name of this CPython's sub-interpreter module, or None."""
    for name in ("_interpreters", "_xxsubinterpreters"):
        try:
            importlib.import_module(name)
        except ImportError:
            continue
        return name
    return None


SUBINTERPRETERS = subinterpreter_module()

pytestmark = pytest.mark.skipif(SUBINTERPRETERS is None, reason="this CPython has no sub-interpreter module")

CHILD = r'''
import sys
name, first_in_main = sys.argv[1], sys.argv[2] == "1"
if first_in_main:
    __import__(name)
code = f"""
try:
    import {name}
except ImportError as e:
    print("ImportError:", e, flush=True)
else:
    print("imported", flush=True)
"""
try:
    import _interpreters as subs  # 3.13 and later
    interp = subs.create("legacy")
except ImportError:
    import _xxsubinterpreters as subs  # 3.11, 3.12
    try:
        interp = subs.create(isolated=False)
    except TypeError:  # 3.11: every sub-interpreter shares the main one's lock
        interp = subs.create()
subs.run_string(interp, code)
subs.destroy(interp)
# The main interpreter still imports it, and again after it is forgotten:
# the same module, its types registered once.
main_module = __import__(name)
del sys.modules[name]
assert __import__(name) is main_module
print("main:", main_module.__name__, flush=True)
'''


@pytest.mark.parametrize("first_in_main", [False, True], ids=["alone", "after-main"])
@pytest.mark.parametrize("name", ["tellurix", "tellurix_np"])
def test_a_sub_interpreter_import_raises_instead_of_hanging(name, first_in_main):
    res = subprocess.run([sys.executable, "-c", CHILD, name, "1" if first_in_main else "0"],
                         capture_output=True, text=True, timeout=60)
    assert res.returncode == 0, res.stdout + res.stderr
    assert res.stdout.splitlines() == [
        f"ImportError: {name} cannot be imported in a sub-interpreter; import it in the main interpreter",
        f"main: {name}",
    ], res.stdout + res.stderr
