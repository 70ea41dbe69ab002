"""The reference pages from the built modules, with the type stubs where
they say more.

- Signatures: pybind11 writes a signature line into each __doc__ (types of
  the NumPy face are `object` there; the fixed face's functions name their
  parameters arg0, arg1, ...).  Where src/<module>.pyi defines the function
  or method, the page shows the stub's parameter names, defaults and
  positional-only and keyword-only marks instead, without types: the
  parameters' types and units are in the docstrings' sections.  The suite
  checks that the stubs agree with the modules (tests/test_stubs.py,
  tests/test_arrays.py).
  A class's directive gives a placeholder signature, ``Class(...)``, for
  the stub's ``__init__`` to replace (pybind11 writes no signature line
  into a class's own docstring).
- Docstrings: an object whose own docstring is empty (the fixed face's
  classes and attributes, the properties of the result classes, the
  module's constants, whose __doc__ is that of int or tuple) shows the
  stub's docstring of the same name.
- ``.. remaining-names:: MODULE`` documents every public name of MODULE
  that no autodoc directive of the same page names, so that a name added
  to a module appears in the reference as soon as it is built.
"""
import ast
import pathlib
import re

from docutils import nodes
from docutils.statemachine import StringList
from sphinx.util.docutils import SphinxDirective
from sphinx.util.nodes import nested_parse_with_titles

MODULES = ("tellurix", "tellurix_np")
STUBS = pathlib.Path(__file__).resolve().parents[2] / "src"


def stub_definitions(module):
    """{qualified name: (FunctionDef nodes, docstring)} of src/MODULE.pyi,
    for its functions, classes, methods, properties and documented
    attributes."""
    tree = ast.parse((STUBS / f"{module}.pyi").read_text())
    found = {}

    def walk(body, prefix):
        for i, node in enumerate(body):
            if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
                name = f"{prefix}{node.name}"
                defs, doc = found.get(name, ([], None))
                if isinstance(node, ast.FunctionDef):
                    defs = defs + [node]
                found[name] = (defs, doc or ast.get_docstring(node))
                if isinstance(node, ast.ClassDef):
                    walk(node.body, name + ".")
            elif isinstance(node, (ast.AnnAssign, ast.Assign)) and i + 1 < len(body):
                target = node.target if isinstance(node, ast.AnnAssign) else node.targets[0]
                following = body[i + 1]
                if (isinstance(target, ast.Name) and isinstance(following, ast.Expr)
                        and isinstance(following.value, ast.Constant) and isinstance(following.value.value, str)):
                    found[f"{prefix}{target.id}"] = ([], following.value.value)

    walk(tree.body, f"{module}.")
    return found


def stub_signature(function):
    """'(a, b=0, /, *, c=None)' of a stub's def, without annotations and
    without self."""
    args = function.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    parts = []
    for k, (arg, default) in enumerate(zip(positional, defaults)):
        if k == 0 and arg.arg == "self":
            continue
        parts.append(arg.arg if default is None else f"{arg.arg}={ast.unparse(default)}")
        if k == len(args.posonlyargs) - 1:
            parts.append("/")
    if args.kwonlyargs:
        parts.append("*")
        for arg, default in zip(args.kwonlyargs, args.kw_defaults):
            parts.append(arg.arg if default is None else f"{arg.arg}={ast.unparse(default)}")
    return "(" + ", ".join(parts) + ")"


def setup(app):
    stubs = {}
    for module in MODULES:
        stubs.update(stub_definitions(module))

    def signature(app, what, name, obj, options, signature, return_annotation):
        if signature is None:
            # Nothing to replace: autodoc found no signature (a class whose
            # directive gives none, being made by functions only).
            return None
        if what in ("function", "method"):
            defs, _ = stubs.get(name, ([], None))
            if defs:
                return stub_signature(defs[0]), None
        elif what in ("class", "exception"):
            defs, _ = stubs.get(f"{name}.__init__", ([], None))
            if defs:
                return stub_signature(defs[0]), None
        return None

    def docstring(app, what, name, obj, options, lines):
        if what in ("data", "attribute") and obj.__doc__ == type(obj).__doc__:
            lines[:] = []  # a value's docstring is its type's (int's, tuple's), not its own
        if name.startswith(MODULES) and not any(line.strip() for line in lines):
            _, doc = stubs.get(name, ([], None))
            if doc:
                lines[:] = doc.splitlines() + [""]

    app.connect("autodoc-process-signature", signature)
    # Before numpydoc (priority 500) turns the docstring into sections.
    app.connect("autodoc-process-docstring", docstring, priority=100)
    app.add_directive("remaining-names", RemainingNames)
    return {"parallel_read_safe": True, "parallel_write_safe": True}


AUTODOC = re.compile(r"^\s*(?:\.\. |```\{)auto(?:function|class|data|attribute|exception)\}?:*\s+([\w.]+)", re.M)


class RemainingNames(SphinxDirective):
    """Autodoc entries for the public names of a module that the page does
    not document by name, under a rubric; nothing when there are none."""

    required_arguments = 1

    def run(self):
        module_name = self.arguments[0]
        module = __import__(module_name)
        source = pathlib.Path(self.state.document.current_source).read_text()
        named = {m.split(".", 1)[1] for m in AUTODOC.findall(source) if m.startswith(module_name + ".")}
        remaining = sorted(n for n in vars(module) if not n.startswith("_") and n not in named)
        if not remaining:
            return []
        text = [".. rubric:: Further names", ""]
        for name in remaining:
            obj = getattr(module, name)
            kind = "class" if isinstance(obj, type) else "function" if callable(obj) else "data"
            text += [f".. auto{kind}:: {module_name}.{name}"]
            text += ["   :members:", ""] if kind == "class" else [""]
        container = nodes.container()
        nested_parse_with_titles(self.state, StringList(text, source=self.get_source_info()[0]), container)
        return container.children
