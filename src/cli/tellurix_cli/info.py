"""tellurix info: what a bug report needs to say about this installation:
the version, the build of the modules (tellurix_np.build_info()), and the
span and provenance of the built-in Earth-orientation table and leap
seconds (tellurix_np.eop_info())."""
import sys

from ._command import OK, Formatter

EPILOG = """\
example (paste its output into a bug report):
  tellurix info"""


def add_parser(commands, shared):
    return commands.add_parser(
        "info", formatter_class=Formatter, help="the version, the build and the built-in tables, for a bug report",
        description="The version of tellurix, where its modules are, the build that made them "
                    "(tellurix_np.build_info()), and the span and provenance of the built-in Earth-orientation "
                    "table and leap seconds (tellurix_np.eop_info()).",
        epilog=EPILOG)


def version(distribution):
    import importlib.metadata

    try:
        return importlib.metadata.version(distribution)
    except importlib.metadata.PackageNotFoundError:
        return "(not installed as a package)"


def run(args):
    import os
    import platform

    import numpy as np

    import tellurix_np as tn

    from . import __file__ as package

    lines = [f"tellurix {version('tellurix')}",
             f"  tellurix_np: {tn.__file__}",
             f"  command: {os.path.dirname(package)}",
             f"python {platform.python_version()} ({platform.python_implementation()}, {platform.platform()})",
             f"numpy {np.__version__}"]
    try:
        import sgp4.api
        lines.append(f"sgp4 {version('sgp4')}" + (" (C++ accelerated)" if sgp4.api.accelerated else " (pure Python)"))
    except ImportError:
        lines.append("sgp4: not installed (tellurix passes needs it: pip install sgp4)")
    for title, facts in (("build_info()", tn.build_info()), ("eop_info()", tn.eop_info())):
        lines.append(title)
        lines += [f"  {key}: {value}" for key, value in facts.items()]
    sys.stdout.write("\n".join(lines) + "\n")
    return OK
