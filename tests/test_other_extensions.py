"""tellurix beside another pybind11 extension whose C++ types have the same
names as tellurix's records (`DateTime`, `TimeDelta`, `DateTimeArray`, in
the global namespace).  A small such extension is compiled here with the
pybind11 headers of the `pybind11` package and imported before and after
tellurix, each order in a fresh interpreter.
"""
import json
import os
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest
import tellurix_np

from test_native import find_cxx

pybind11 = pytest.importorskip("pybind11")

# Global C++ types named like tellurix's records, registered (globally, as
# pybind11 does by default) under other Python names.
OTHER_SOURCE = r"""
#include <pybind11/pybind11.h>

struct DateTime { int value; };
struct TimeDelta { int value; };
struct DateTimeArray { int value; };

PYBIND11_MODULE(othermod, m) {
    namespace py = pybind11;
    py::class_<DateTime>(m, "Stamp").def(py::init<int>()).def_readonly("value", &DateTime::value);
    py::class_<TimeDelta>(m, "Span").def(py::init<int>()).def_readonly("value", &TimeDelta::value);
    py::class_<DateTimeArray>(m, "Row").def(py::init<int>()).def_readonly("value", &DateTimeArray::value);
    m.def("stamp_value", [](const DateTime& s) { return s.value; });
    m.def("span_value", [](const TimeDelta& s) { return s.value; });
    m.def("row_value", [](const DateTimeArray& s) { return s.value; });
}
"""

# Imports the two modules in the order given by argv[1] ("alone" imports
# tellurix only) and prints, as JSON, what tellurix computes and how the two
# modules treat each other's objects.
CHILD = r"""
import json, sys

order = sys.argv[1]
if order == "other_first":
    import othermod
    import tellurix
elif order == "tellurix_first":
    import tellurix
    import othermod
else:
    import tellurix
    othermod = None

dt = tellurix.DateTime(2020, 3, 20, 12, 30, 15)
later = dt + tellurix.TimeDelta(days=1, hours=6)
arr = tellurix.linspace(dt, later, 5)
steps = tellurix.arange(dt, later, tellurix.hours(6))
out = {
    "texts": [repr(dt), repr(later), repr(later - dt), repr(arr[4]), str(tellurix.jd_to_datetime(2451545.0)),
              *map(repr, tellurix.DateTimeArray((dt, later)))],
    "floats": [dt.jd_tt, dt.gmst, dt.gast, dt.px, later.jd_ut1, (later - dt).total_seconds(),
               *arr.gast(), *arr.ut1_minus_utc(), *steps.jd_tt()],
    "matrix": dt.itrf_to_j2000().tolist() + arr.gtod_to_itrf()[2].tolist(),
    "classes": [type(x).__module__ + "." + type(x).__qualname__ for x in (dt, later - dt, arr)],
    "linspace_line": tellurix.linspace.__doc__.split("\n", 1)[0],
}

def refused(call):
    try:
        call()
    except TypeError:
        return True
    return False

if othermod is not None:
    stamp, span, row = othermod.Stamp(5), othermod.Span(6), othermod.Row(7)
    out["other"] = [othermod.stamp_value(stamp), othermod.span_value(span), othermod.row_value(row)]
    # Each module accepts only its own objects, never the other's record of
    # the same C++ name.
    out["refused"] = {
        "linspace(Stamp)": refused(lambda: tellurix.linspace(stamp, dt, 3)),
        "DateTimeArray([Stamp])": refused(lambda: tellurix.DateTimeArray([stamp])),
        "dt + Span": refused(lambda: dt + span),
        "dt - Stamp": refused(lambda: dt - stamp),
        "TimeDelta.total_seconds(Span)": refused(lambda: tellurix.TimeDelta.total_seconds(span)),
        "DateTimeArray.__len__(Row)": refused(lambda: tellurix.DateTimeArray.__len__(row)),
        "stamp_value(DateTime)": refused(lambda: othermod.stamp_value(dt)),
        "span_value(TimeDelta)": refused(lambda: othermod.span_value(tellurix.days(1))),
        "row_value(DateTimeArray)": refused(lambda: othermod.row_value(arr)),
    }
print(json.dumps(out))
"""

LINSPACE_LINE = "linspace(arg0: DateTime, arg1: DateTime, arg2: int) -> DateTimeArray"
# Every call of CHILD's "refused" table: each must raise TypeError.
REFUSED_CALLS = ["linspace(Stamp)", "DateTimeArray([Stamp])", "dt + Span", "dt - Stamp",
                 "TimeDelta.total_seconds(Span)", "DateTimeArray.__len__(Row)", "stamp_value(DateTime)",
                 "span_value(TimeDelta)", "row_value(DateTimeArray)"]


@pytest.fixture(scope="module")
def other_dir(tmp_path_factory):
    cxx = find_cxx()
    if cxx is None:
        pytest.skip("no C++ compiler found (tried $CXX, c++, g++, clang++)")
    python_include = sysconfig.get_paths()["include"]
    if not (Path(python_include) / "Python.h").exists():
        pytest.skip(f"no Python.h in {python_include}")
    out = tmp_path_factory.mktemp("othermod")
    source = out / "othermod.cpp"
    source.write_text(OTHER_SOURCE)
    target = out / ("othermod" + sysconfig.get_config_var("EXT_SUFFIX"))
    cmd = [cxx, "-std=c++17", "-O0", "-shared", "-fPIC", "-fvisibility=hidden",
           f"-I{pybind11.get_include()}", f"-I{python_include}", str(source), "-o", str(target)]
    res = subprocess.run(cmd, capture_output=True, text=True)
    if res.returncode != 0:
        pytest.fail(f"building the other extension failed: {' '.join(cmd)}\n{res.stdout}{res.stderr}")
    return out


def run_child(order, other_dir):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [str(other_dir), os.environ.get("PYTHONPATH")])))
    res = subprocess.run([sys.executable, "-c", CHILD, order], capture_output=True, text=True,
                         cwd=other_dir, env=env, timeout=120)
    assert res.returncode == 0, res.stderr
    return json.loads(res.stdout)


@pytest.fixture(scope="module")
def alone(other_dir):
    return run_child("alone", other_dir)


def test_alone_the_signature_lines_name_the_bare_classes(alone):
    assert alone["linspace_line"] == LINSPACE_LINE
    assert alone["classes"] == ["tellurix.DateTime", "tellurix.TimeDelta", "tellurix.DateTimeArray"]


@pytest.mark.parametrize("order", ["other_first", "tellurix_first"])
def test_both_import_orders_work_and_keep_every_result(order, other_dir, alone):
    out = run_child(order, other_dir)
    # Bit for bit what tellurix computes on its own (JSON keeps every float's repr).
    for key in ("texts", "floats", "matrix", "classes"):
        assert out[key] == alone[key], key
    assert out["other"] == [5, 6, 7]
    assert out["refused"] == {call: True for call in REFUSED_CALLS}
    # A module function's signature line is made before tellurix registers
    # its classes; it then names a class of the same C++ name that another
    # module registered first, where the two share pybind11's type registry.
    # They do with libstdc++; a build that links libc++ into the module keeps
    # a registry of its own (its C++ type information is its own copy), and
    # so names its own classes in either order.
    shares_registry = tellurix_np.build_info()["cxx_library"].startswith("libstdc++")
    if order == "tellurix_first" or not shares_registry:
        assert out["linspace_line"] == LINSPACE_LINE
    else:
        assert out["linspace_line"] == "linspace(arg0: othermod.Stamp, arg1: othermod.Stamp, arg2: int) -> othermod.Row"


# --- changing an instance's class ---------------------------------------------
# CPython lets `obj.__class__ = X` through between classes of the same memory
# layout, and all pybind11 classes share one.  An instance keeps its record
# when its class changes, so a TimeDelta made a DateTime would be read as a
# DateTime (past the end of its record), a DateTime made a DateTimeArray as
# an array (a length of about two thousand million), another module's
# object as one of ours.  Each assignment below must raise TypeError and
# leave the object as it was; if one goes through, the child uses the object
# as its new class, which the sanitizer build (.ci/sanitize) reports as a
# read of foreign memory.  Python subclasses: one with an attribute
# dictionary and ones with `__slots__ = ()`, whose layout is their base's.
CLASS_CHILD = r"""
import json, sys
import othermod
import tellurix as tx

class SubDateTime(tx.DateTime): pass
class SlotDateTime(tx.DateTime): __slots__ = ()
class OtherSlotDateTime(tx.DateTime): __slots__ = ()
class SlotTimeDelta(tx.TimeDelta): __slots__ = ()
class SlotArray(tx.DateTimeArray): __slots__ = ()
class SlotStamp(othermod.Stamp): __slots__ = ()

classes = {c.__name__: c for c in (tx.DateTime, tx.TimeDelta, tx.DateTimeArray, SubDateTime, SlotDateTime,
                                   OtherSlotDateTime, SlotTimeDelta, SlotArray, othermod.Stamp, SlotStamp)}

def make(cls):
    if issubclass(cls, tx.DateTime):
        return cls(2024, 1, 1, 12)
    if issubclass(cls, tx.TimeDelta):
        return cls(1, 2, 3, 4, 5, 6, 7)
    if issubclass(cls, tx.DateTimeArray):
        return cls([tx.DateTime(2024, 1, 1, 12)])
    return cls(5)

def use(obj):
    # What each class's functions read of the record.
    if isinstance(obj, tx.DateTime):
        return [obj.jd_utc, tx.linspace(obj, obj, 2).jd_utc()]
    if isinstance(obj, tx.TimeDelta):
        return [obj.total_seconds(), repr(obj)]
    if isinstance(obj, tx.DateTimeArray):
        return [len(obj), repr(obj[0])]
    return [othermod.stamp_value(obj)]

source = classes[sys.argv[1]]
out = {}
for name, target in classes.items():
    if target is source:
        continue
    obj = make(source)
    before = use(obj)
    try:
        obj.__class__ = target
    except TypeError:
        out[name] = "refused" if type(obj) is source and use(obj) == before else "refused, object changed"
    else:
        use(obj)
        out[name] = "allowed"
print(json.dumps(out))
"""

OURS = ["DateTime", "TimeDelta", "DateTimeArray", "SubDateTime", "SlotDateTime", "OtherSlotDateTime",
        "SlotTimeDelta", "SlotArray"]
FOREIGN = ["Stamp", "SlotStamp"]


def expected_class_changes(source):
    # Only between two Python subclasses of the same class of ours with the
    # same layout: the record stays a DateTime's.
    harmless = {"SlotDateTime", "OtherSlotDateTime"}
    targets = OURS if source in FOREIGN else OURS + FOREIGN
    return {t: "allowed" if {source, t} == harmless else "refused" for t in targets if t != source}


@pytest.mark.parametrize("source", OURS + FOREIGN)
def test_no_instance_changes_class_to_or_from_one_of_ours(source, other_dir):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [str(other_dir), os.environ.get("PYTHONPATH")])))
    res = subprocess.run([sys.executable, "-c", CLASS_CHILD, source], capture_output=True, text=True,
                         cwd=other_dir, env=env, timeout=120)
    assert res.returncode == 0, res.stderr
    out = json.loads(res.stdout)
    if source in FOREIGN:
        out = {t: r for t, r in out.items() if t in OURS}
    assert out == expected_class_changes(source)

