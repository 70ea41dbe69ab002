"""python -m tellurix_cli: the tellurix command without its script."""
import sys

from ._command import main

sys.exit(main())
