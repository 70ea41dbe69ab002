"""A progress bar on standard error, for a person watching a long search:
drawn only on a terminal, and only once the search has run for DELAY
seconds (a quick one shows none)."""
import os
import time

DELAY = 0.5


class Progress:
    def __init__(self, stream, total, unit):
        self.stream, self.total, self.unit = stream, total, unit
        self.began = time.monotonic()
        self.shown = False

    def update(self, done):
        elapsed = time.monotonic() - self.began
        if elapsed < DELAY or done <= 0:
            return
        try:
            width = os.get_terminal_size(self.stream.fileno()).columns
        except (OSError, ValueError):
            width = 0
        width = width or 80
        left = elapsed / done * (self.total - done)
        text = f" {done}/{self.total} {self.unit}, {left:.0f} s left"
        # Three columns short of the width: a line that fills it would wrap
        # on some terminals, and so would the terminal's "^C" after it, which
        # would leave the bar on the screen when it is cleared.
        room = width - 3
        bar = max(10, room - len(text) - 2)
        filled = bar * done // self.total
        line = f"[{'#' * filled}{'.' * (bar - filled)}]{text}"
        # Marked shown first: a Ctrl-C while it is written still clears it.
        self.shown = True
        self.stream.write("\r" + line[:room] + "\x1b[K")
        self.stream.flush()

    def close(self):
        """Clear the bar's line."""
        if self.shown:
            self.stream.write("\r\x1b[K")
            self.stream.flush()
            self.shown = False
