"""What a user gets from the package: the installed distribution's metadata,
and a source distribution that holds everything the build needs."""
import importlib.metadata
import os
import pathlib
import subprocess
import sys
import tarfile
import tomllib

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent

# The C++ sources, the command's Python package (src/cli), the reference
# data and the script that turns it into tables at build time, the stub, the
# examples with their data, the tests and the portable build's toolchain
# file (cmake/).  pybind11 and
# Eigen are build requirements fetched from the package index, not sources.
BUILD_INPUTS = ("src", "data", "tools", "examples", "tests", "cmake")
TOP_LEVEL = ("pyproject.toml", "CMakeLists.txt", "README.md", "LICENSE")


def git_files(*paths):
    """The tracked files under `paths` (all if none), or None outside a git
    checkout (an unpacked sdist)."""
    try:
        listed = subprocess.run(
            ["git", "ls-files", "--", *paths], cwd=ROOT, capture_output=True, text=True, check=True
        ).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        return None
    # A tracked file deleted in the work tree cannot be packed.
    return {f for f in listed if (ROOT / f).is_file()} or None


def project_files():
    """Files of the project under BUILD_INPUTS: the tracked ones in a git
    checkout, else the files on disk."""
    listed = git_files(*BUILD_INPUTS)
    if listed is None:
        listed = {
            str(p.relative_to(ROOT)) for d in BUILD_INPUTS for p in (ROOT / d).rglob("*")
            if p.is_file() and "__pycache__" not in p.parts
        }
    return listed


@pytest.fixture(scope="module")
def sdist(tmp_path_factory):
    """Build the sdist with scikit-build-core's own hook (no compilation,
    under a second); skip where scikit-build-core is not installed."""
    pytest.importorskip("scikit_build_core.build")
    out = tmp_path_factory.mktemp("sdist")
    proc = subprocess.run(
        [sys.executable, "-c",
         "import sys; from scikit_build_core.build import build_sdist; print(build_sdist(sys.argv[1]))",
         str(out)],
        cwd=ROOT, capture_output=True, text=True, timeout=120,
    )
    assert proc.returncode == 0, proc.stderr
    name = proc.stdout.strip().splitlines()[-1]
    with tarfile.open(out / name) as tar:
        prefix = name.removesuffix(".tar.gz")
        members = {m.name.removeprefix(prefix + "/") for m in tar.getmembers() if m.isfile()}
        pkg_info = tar.extractfile(f"{prefix}/PKG-INFO").read().decode()
    return name, members, pkg_info, (out / name).stat().st_size


def test_sdist_holds_every_build_input(sdist):
    name, members, _, _ = sdist
    assert name == f"tellurix-{importlib.metadata.version('tellurix')}.tar.gz"
    missing = (set(TOP_LEVEL) | project_files()) - members
    assert not missing
    for needed in ("data/leap_seconds.csv", "data/eop_daily.csv", "data/nutation_iau1980.csv",
                   "tools/gen_tables.py", "src/tellurix.pyi", "src/bindings/module.cpp",
                   "src/tellurix_np.pyi", "src/arrays/module.cpp", "cmake/zig-toolchain.cmake",
                   "src/cli/tellurix_cli/__init__.py", "examples/data/satellites.tle"):
        assert needed in members


def test_sdist_holds_only_the_projects_own_files(sdist):
    _, members, _, size = sdist
    junk = [m for m in members if m.startswith(("build/", "dist/")) or m.endswith((".so", ".o", ".a", ".pyc"))]
    assert not junk
    # No third-party sources: pybind11 and Eigen come from the package index
    # when the sdist is built.
    vendored = [m for m in members if m.startswith("extern/") or "/pybind11/" in m or "/Eigen/" in m]
    assert not vendored
    tracked = git_files()
    if tracked is not None:
        assert members - {"PKG-INFO"} <= tracked
    # 0.77 MB today, most of it the daily Earth-orientation table.
    assert size < 2_000_000


def test_sdist_metadata_is_the_projects(sdist):
    _, _, pkg_info, _ = sdist
    meta = importlib.metadata.metadata("tellurix")
    for field in ("Name", "Version", "License", "Requires-Python"):
        assert f"{field}: {meta[field]}\n" in pkg_info


def test_installed_metadata_is_pyprojects():
    # What the build made of pyproject.toml's [project] table, and the files
    # it installed beside the module: the stub twice, the licence, and the
    # command's package with its script.
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    meta = importlib.metadata.metadata("tellurix")
    assert (meta["Name"], meta["Version"]) == (project["name"], project["version"])
    assert meta["License"] == project["license"]["text"]
    assert meta["Requires-Python"] == project["requires-python"]
    assert meta.get_all("Classifier") == project["classifiers"]
    assert set(meta.get_all("Provides-Extra")) == set(project["optional-dependencies"])
    assert set(project["dependencies"]) <= set(importlib.metadata.requires("tellurix"))
    files = {str(f) for f in importlib.metadata.files("tellurix")}
    assert "tellurix.pyi" in files and "tellurix-stubs/__init__.pyi" in files
    assert "tellurix_np.pyi" in files and "tellurix_np-stubs/__init__.pyi" in files
    assert any(f.startswith("tellurix_np.") and f.endswith(".so") for f in files)
    assert any(f.endswith("LICENSE") for f in files)
    assert {"tellurix_cli/__init__.py", "tellurix_cli/__main__.py", "tellurix_cli/passes.py"} <= files
    scripts = {e.name: e.value for e in importlib.metadata.distribution("tellurix").entry_points
               if e.group == "console_scripts"}
    assert scripts == project["scripts"]
