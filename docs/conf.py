"""Sphinx configuration of the tellurix documentation.

Build (warnings are errors), with the package and the docs extra installed:

    python -m sphinx -W -b html docs docs/_build/html

The reference pages are read from the installed modules tellurix and
tellurix_np (autodoc: their docstrings and signature lines), with the type
stubs in src/ where they say more (_ext/stub_reference.py); the gallery is
made from examples/ at build time (sphinx-gallery).  The code on the pages
is run by tests/test_docs.py.
"""
import importlib.metadata
import os
import pathlib
import sys

# The reference is read from the built modules: Sphinx would otherwise load
# an extension module's .pyi stub in its place.
os.environ["SPHINX_AUTODOC_IGNORE_NATIVE_MODULE_TYPE_STUBS"] = "1"
import tellurix  # noqa: E402,F401
import tellurix_np  # noqa: E402,F401

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE / "_ext"))

project = "tellurix"
author = "the tellurix developers"
copyright = "the tellurix developers, MIT licence"
release = version = importlib.metadata.version("tellurix")

extensions = [
    "myst_parser",
    "sphinx.ext.autodoc",
    "sphinx.ext.mathjax",
    "numpydoc",
    "sphinx_gallery.gen_gallery",
    "stub_reference",
]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
root_doc = "index"
# Quotes and ellipses made typographic, dashes left alone: "--step" in the
# examples' usage lines is an option, not an en dash.
smartquotes_action = "qe"
exclude_patterns = ["_build", "**/GALLERY_HEADER.rst", "sg_execution_times.rst"]

# Pages in Markdown (MyST): headings get anchors for links within a page.
myst_enable_extensions = ["colon_fence", "deflist"]
myst_heading_anchors = 3

# The reference: the modules' own docstrings in numpydoc's sections.
autodoc_default_options = {"undoc-members": True}
autodoc_member_order = "groupwise"
numpydoc_show_class_members = False
numpydoc_xref_param_type = False
numpydoc_class_members_toctree = False

# The gallery: every example of examples/ with its code; those that run in
# seconds, offline and on one process also with their output and figures
# (the others need a Dask cluster or an IERS file of astropy-iers-data).
# Each runs as `python examples/NAME.py ARGS` with the arguments of
# _ext/gallery_args.py, which keep its files out of the source tree.
sphinx_gallery_conf = {
    "examples_dirs": str(ROOT / "examples"),
    "gallery_dirs": "gallery",
    "filename_pattern": r"/(quickstart|satellite_frames|plot_earth_orientation|sgp4_to_itrf|passes|eclipses)\.py$",
    "reset_argv": "gallery_args.reset_argv",
    "download_all_examples": False,
    "remove_config_comments": True,
    "within_subsection_order": "FileNameSortKey",
    "matplotlib_animations": False,
    "min_reported_time": 10,
    "show_memory": False,
    "write_computation_times": False,
}

html_theme = "pydata_sphinx_theme"
html_title = f"tellurix {release}"
html_show_sourcelink = False
html_theme_options = {
    "navbar_align": "left",
    "show_toc_level": 2,
    "navigation_with_keys": False,
    "secondary_sidebar_items": ["page-toc"],
    "footer_start": ["copyright"],
    "footer_end": ["sphinx-version"],
}
html_sidebars = {"index": [], "gallery/index": []}
