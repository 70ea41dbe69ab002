"""One search of tellurix_np over a catalogue, in chunks of satellites where
a person watches its progress.

Each satellite's rows do not depend on the other satellites of a call (its
step and nodes are its own; the Sun of eclipses and visible_passes is taken
at the satellite's own nodes, and at each station on a grid of the window
alone), so the rows of the chunks, their satellite
indices moved by the chunk's first satellite and sorted again by the
library's own order, are the rows of one call over the whole catalogue,
value for value.
"""
import time

from .progress import Progress

FIRST_CHUNK = 16  # satellites; more than this, and a terminal to watch, and the search goes in chunks
CHUNK_SECONDS = 0.25  # then each next chunk is sized to take about this long


def columns(result):
    import numpy as np

    return {name: np.asarray(result[name]) for name in result.keys()}


def search(call, satrecs, order, stream=None, unit="satellites"):
    """call(SatrecArray.sgp4, chunk) -> a result with keys() and
    result[name] (tellurix_np.passes, eclipses or visible_passes with
    their other arguments bound; chunk the slice of satrecs propagated,
    for arguments given per satellite), over the Satrec list satrecs: the
    columns of its rows, by name.  With a terminal stream, in chunks with
    a progress bar; order names the columns that sort the rows, most
    significant first, one of them 'satellite'."""
    import numpy as np
    from sgp4.api import SatrecArray

    if stream is None or not stream.isatty() or len(satrecs) <= FIRST_CHUNK:
        return columns(call(SatrecArray(satrecs).sgp4, slice(0, len(satrecs))))
    progress = Progress(stream, len(satrecs), unit)
    parts = []
    done, size = 0, FIRST_CHUNK
    try:
        while done < len(satrecs):
            began = time.monotonic()
            chunk = slice(done, min(done + size, len(satrecs)))
            part = columns(call(SatrecArray(satrecs[chunk]).sgp4, chunk))
            part["satellite"] = part["satellite"] + done
            parts.append(part)
            done = min(done + size, len(satrecs))
            progress.update(done)
            took = max(time.monotonic() - began, 1e-3)
            size = max(1, min(len(satrecs), round(size * CHUNK_SECONDS / took)))
    finally:
        progress.close()
    merged = {name: np.concatenate([p[name] for p in parts]) for name in parts[0]}
    rows = np.lexsort([merged[name] for name in reversed(order)])
    return {name: values[rows] for name, values in merged.items()}
