"""The tellurix command: the passes of a satellite catalogue over ground
stations, and what a bug report needs to say about the installed build.

A thin layer over tellurix_np: it reads element sets (TLE files, or CCSDS
OMM in CSV, XML or JSON) into the sgp4 package's SatrecArray, calls
tellurix_np.passes, and turns its rows into text (degrees, ISO 8601 UTC).
Nothing else is computed here.
"""
from ._command import main

__all__ = ["main"]
