"""The type stub src/tellurix.pyi against the built module.

Every function, method and attribute of the stub is compared with the
signature line that pybind11 writes into the module's own __doc__ strings,
and the names on both sides must be the same sets.  The installed copies of
the stub must be the file in the repository, and mypy must accept the
examples through the installed stub while rejecting misuse.
"""
import ast
import os
import pathlib
import re
import subprocess
import sys
import sysconfig

import pytest

import tellurix

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUB = ROOT / "src" / "tellurix.pyi"
CLASSES = ("DateTime", "TimeDelta", "DateTimeArray")

# The two places where the stub deliberately says more than pybind11's text:
# a matrix is a float64 NDArray (pybind11 writes a shape that type checkers
# cannot read), and DateTimeArray takes any sequence of DateTime, itself
# included (pybind11 names its list caster).
STUB_TO_PYBIND = {
    "NDArray[numpy.float64]": "numpy.ndarray[numpy.float64[3, 3]]",
    "list[NDArray[numpy.float64]]": "list[numpy.ndarray[numpy.float64[3, 3]]]",
    "Sequence[DateTime] | DateTimeArray": "list[DateTime]",
}

# The attribute by which pybind11 marks a module-local class (it holds the
# class's C++ type record); not part of the Python interface.
PYBIND11_MARKER = re.compile(r"__pybind11_module_local_v\d+\w*__")


def split_top_level(text):
    """Split 'a: x[1, 2], b: y' at the commas outside brackets."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        depth += ch == "["
        depth -= ch == "]"
        if ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def parse_signature_line(line):
    """pybind11's 'name(self: tellurix.X, arg0: T, b: int = 0) -> R' as
    (name, [(param, type, default)], return type), tellurix. prefixes dropped."""
    line = line.replace("tellurix.", "")
    m = re.fullmatch(r"(\w*)\((.*)\) -> (.+)", line.strip())
    assert m, line
    params = []
    for p in split_top_level(m.group(2)):
        name, _, rest = p.partition(": ")
        type_, _, default = rest.partition(" = ")
        params.append((name, type_ or None, default or None))
    return m.group(1), params, m.group(3)


def module_signatures(obj):
    """All signature lines of a pybind11 function (several if overloaded)."""
    doc = obj.__doc__
    if "Overloaded function." in doc:
        lines = re.findall(r"^\d+\. (.*)$", doc, flags=re.M)
    else:
        lines = [doc.splitlines()[0]]
    return sorted(parse_signature_line(l)[1:] for l in lines)


def annotation(node):
    text = ast.unparse(node)
    return STUB_TO_PYBIND.get(text, text)


def stub_signature(fn, owner):
    """A stub def in the same form as parse_signature_line gives; owner is
    the class name for a method, None for a module function."""
    args = fn.args
    assert not (args.vararg or args.kwarg or args.kwonlyargs), fn.name
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + [ast.unparse(d) for d in args.defaults]
    params = []
    for i, (a, default) in enumerate(zip(positional, defaults)):
        if owner and i == 0:
            assert a.arg == "self" and a.annotation is None, fn.name
            params.append(("self", owner, None))
            continue
        # pybind11 names unnamed (positional-only) parameters arg0, arg1, ...;
        # the stub gives them readable names behind a '/'.
        name = f"arg{i - bool(owner)}" if a in args.posonlyargs else a.arg
        params.append((name, annotation(a.annotation), default))
    return params, annotation(fn.returns)


def stub_members(body, owner):
    """{name: [signatures]} for defs and {name: type} for annotated attributes."""
    defs, attrs = {}, {}
    for node in body:
        if isinstance(node, ast.FunctionDef):
            defs.setdefault(node.name, []).append(stub_signature(node, owner))
        elif isinstance(node, ast.AnnAssign):
            attrs[node.target.id] = annotation(node.annotation)
    return defs, attrs


@pytest.fixture(scope="module")
def stub_tree():
    return ast.parse(STUB.read_text())


def test_module_functions_match_stub(stub_tree):
    defs, attrs = stub_members(stub_tree.body, owner=None)
    stub_classes = {n.name: n for n in stub_tree.body if isinstance(n, ast.ClassDef)}
    public = {n for n in vars(tellurix) if not n.startswith("__")}
    assert not attrs
    assert set(defs) | set(stub_classes) == public
    assert set(stub_classes) == set(CLASSES)
    for name, sigs in defs.items():
        assert module_signatures(getattr(tellurix, name)) == sigs, name


@pytest.mark.parametrize("class_name", CLASSES)
def test_class_members_match_stub(stub_tree, class_name):
    (node,) = [n for n in stub_tree.body if isinstance(n, ast.ClassDef) and n.name == class_name]
    defs, attrs = stub_members(node.body, owner=class_name)
    cls = getattr(tellurix, class_name)
    members = {n for n in vars(cls) if n not in ("__doc__", "__module__") and not PYBIND11_MARKER.fullmatch(n)}
    assert set(defs) | set(attrs) == members
    assert not set(defs) & set(attrs)
    for name, sigs in defs.items():
        assert module_signatures(getattr(cls, name)) == sorted(sigs), f"{class_name}.{name}"
    for name, type_ in attrs.items():
        prop = vars(cls)[name]
        assert isinstance(prop, property), f"{class_name}.{name}"
        # A plain annotation in a stub means read-write.
        assert prop.fset is not None, f"{class_name}.{name}"
        assert module_signatures(prop.fget) == [([("self", class_name, None)], type_)], f"{class_name}.{name}"


def installed_stub_paths():
    module_dir = pathlib.Path(tellurix.__file__).parent
    return [module_dir / "tellurix.pyi", module_dir / "tellurix-stubs" / "__init__.pyi"]


@pytest.mark.parametrize("path", installed_stub_paths(), ids=["beside-module", "stub-package"])
def test_installed_stub_is_the_repository_stub(path):
    assert path.is_file(), f"{path} not installed: reinstall the package"
    assert path.read_text() == STUB.read_text()


def run_mypy(*args, cwd):
    mypy_api = pytest.importorskip("mypy.api")
    # The installed stub only: no MYPYPATH, and run from a directory that has
    # no tellurix.pyi of its own.  mypy finds single-module stubs in
    # site-packages only as a PEP 561 stub-only package (tellurix-stubs/),
    # and refuses site-packages itself on MYPYPATH.
    env_path = os.environ.pop("MYPYPATH", None)
    old = os.getcwd()
    try:
        os.chdir(cwd)
        return mypy_api.run(["--strict", "--no-incremental", "--python-executable", sys.executable, *args])
    finally:
        os.chdir(old)
        if env_path is not None:
            os.environ["MYPYPATH"] = env_path


MISUSE = (
    "import tellurix\n"
    "a = tellurix.DateTime(2020, 1, 1)\n"
    "tellurix.linspace(a, a, n=3)\n"            # positional only
    "tellurix.DateTime(2020.0, 1, 1)\n"         # int fields
    "name: str = a.jd_utc\n"                    # float attribute
    "a + 5\n"                                   # only TimeDelta adds
    "x: int = tellurix.DateTimeArray([a]).gast()\n"  # list[float]
)


@pytest.fixture(scope="module")
def mypy_output(tmp_path_factory):
    """mypy's report on the examples and on misuse.py, a file of misuses, in
    one run (it takes seconds, most of them for the standard library's and
    NumPy's stubs)."""
    tmp = tmp_path_factory.mktemp("mypy")
    bad = tmp / "misuse.py"
    bad.write_text(MISUSE)
    examples = sorted(str(p) for p in (ROOT / "examples").glob("*.py"))
    out, err, _ = run_mypy("--ignore-missing-imports", *examples, str(bad), cwd=tmp)
    return out + err


def test_mypy_accepts_the_examples(mypy_output):
    errors = [line for line in mypy_output.splitlines() if ": error" in line]
    assert errors and all(line.startswith("misuse.py:") for line in errors), mypy_output


def test_mypy_uses_the_stub_and_rejects_misuse(mypy_output):
    flagged = sorted({int(m) for m in re.findall(r"misuse\.py:(\d+): error", mypy_output)})
    assert flagged == [3, 4, 5, 6, 7], mypy_output
