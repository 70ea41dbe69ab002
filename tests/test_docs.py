"""The documentation site (docs/): every example on its pages and in the
modules' docstrings runs and shows the output written under it, and every
public name of both modules is documented on a reference page.

The examples need only the installed modules.  The reference check reads
the object inventory of a built site: the one in $TELLURIX_DOCS_HTML
(.ci/docs builds the site, then runs this file), else one it builds itself
without running the gallery; it skips where Sphinx and the docs extra are
not installed.
"""
import doctest
import io
import os
import pathlib
import re
import subprocess
import sys
import zlib

import pytest

import tellurix
import tellurix_np

ROOT = pathlib.Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"
MODULES = (tellurix, tellurix_np)
# As Sphinx's doctest builder runs them: "..." stands for any text (digits
# that vary, the lines of a traceback), and line breaks in the output are
# free.
FLAGS = doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE
PYCON = re.compile(r"^```pycon\n(.*?)^```", flags=re.S | re.M)


def pages():
    """The pages written by hand (not the generated gallery or a build)."""
    return sorted(p for p in DOCS.rglob("*") if p.suffix in (".md", ".rst")
                  and not {"_build", "gallery"} & set(p.relative_to(DOCS).parts))


def examples_of(page):
    """The text of a page's examples: the ```pycon blocks of a Markdown page
    (each example outside one would go unchecked, and is refused), a reST
    page as it is (its doctest blocks stand out by their prompts)."""
    text = page.read_text()
    if page.suffix == ".rst":
        return text
    outside = PYCON.sub("", text)
    assert ">>>" not in outside, f"{page.name}: an example outside a pycon block"
    # Every other line blanked, so that a failure names the page's own line.
    return "".join(line if inside else "\n" for line, inside in lines_in_pycon(text))


def lines_in_pycon(text):
    """(line, whether it is inside a ```pycon block) for each line."""
    inside = False
    for line in text.splitlines(keepends=True):
        if line.startswith("```"):
            inside = line.startswith("```pycon") and not inside
            yield line, False
        else:
            yield line, inside


def run(test):
    out = io.StringIO()
    runner = doctest.DocTestRunner(optionflags=FLAGS)
    runner.run(test, out=out.write)
    return runner, out.getvalue()


@pytest.mark.parametrize("page", [p for p in pages() if ">>>" in p.read_text()],
                         ids=lambda p: str(p.relative_to(DOCS)))
def test_page_examples_show_what_they_say(page):
    """A page is one session: its examples run in order, in one namespace."""
    test = doctest.DocTestParser().get_doctest(examples_of(page), {}, page.name, str(page), 0)
    runner, report = run(test)
    assert runner.failures == 0, report
    assert runner.tries > 0


@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
def test_docstring_examples_show_what_they_say(module):
    tests = [t for t in doctest.DocTestFinder(exclude_empty=True).find(module) if t.examples]
    # Every docstring with an example, the methods' too, is among those run.
    def documented(obj):  # a docstring of its own, not that of its type (int's)
        return (callable(obj) or isinstance(obj, property)) and ">>>" in (obj.__doc__ or "")

    with_examples = {f"{module.__name__}.{name}" for name, obj in vars(module).items() if documented(obj)}
    with_examples |= {f"{module.__name__}.{cls}.{name}" for cls, c in vars(module).items() if isinstance(c, type)
                      for name, obj in vars(c).items() if documented(obj)}
    assert with_examples <= {t.name for t in tests}
    for test in tests:
        runner, report = run(test)
        assert runner.failures == 0, report


def read_inventory(path):
    """{(domain:role, name): uri} of a Sphinx objects.inv (version 2: four
    header lines, then zlib-compressed lines 'name domain:role priority uri
    display name')."""
    header, _, body = path.read_bytes().partition(b"# The remainder of this file is compressed using zlib.\n")
    assert header.startswith(b"# Sphinx inventory version 2\n")
    entries = {}
    for line in zlib.decompress(body).decode().splitlines():
        name, role, _priority, uri, _shown = re.fullmatch(r"(.+?)\s+(\S+:\S+)\s+(-?\d+)\s+(\S*)\s+(.*)", line).groups()
        entries[role, name] = uri
    return entries


@pytest.fixture(scope="module")
def inventory(tmp_path_factory):
    html = os.environ.get("TELLURIX_DOCS_HTML")
    if not html:
        for needed in ("sphinx", "myst_parser", "numpydoc", "pydata_sphinx_theme", "sphinx_gallery"):
            pytest.importorskip(needed)
        html = tmp_path_factory.mktemp("html")
        proc = subprocess.run([sys.executable, "-m", "sphinx", "-q", "-b", "html", "-D", "plot_gallery=0",
                               str(DOCS), str(html)], capture_output=True, text=True, cwd=ROOT)
        assert proc.returncode == 0, proc.stderr
    return read_inventory(pathlib.Path(html) / "objects.inv")


def public_names():
    """Every public name of both modules, and of their classes, as the
    modules hold them now."""
    for module in MODULES:
        yield "py:module", module.__name__
        for name, obj in vars(module).items():
            if name.startswith("_"):
                continue
            yield None, f"{module.__name__}.{name}"
            if isinstance(obj, type):
                for member in vars(obj):
                    if not member.startswith("_"):
                        yield None, f"{module.__name__}.{name}.{member}"


def test_every_public_name_is_on_a_reference_page(inventory):
    pages = {}
    for role, name in inventory:
        if role.startswith("py:"):
            pages.setdefault(name, set()).add(inventory[role, name].split("#")[0])
    missing = [name for _, name in public_names()
               if not any(uri.startswith("reference/") for uri in pages.get(name, ()))]
    assert not missing
