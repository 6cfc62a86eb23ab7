"""Progress of a long dump on stderr: files done out of the total, MB/s and the time left, drawn
by tqdm when it is installed (pip install 'logicalline[tools]'), else by a plain counter."""

import sys
import time

DELAY = 1.0  # seconds before anything is drawn, so that short runs stay silent


class Silent:
    """Counts what is found and what is done: bytes as a file is read, so that one big file shows
    progress too, brought to the file's size when it is done. Shows nothing; notes go straight
    to stderr."""

    shown = False

    def __init__(self):
        self.files = self.total_bytes = 0
        self.done = self.done_bytes = self.file_bytes = 0

    def found(self, files, size):
        """files more inputs are known, of size bytes on disk in all."""
        self.files += files
        self.total_bytes += size

    def moved(self, size):
        self.file_bytes += size
        self.add(size)

    def files_done(self, count, size):
        """count more inputs are done, of size bytes on disk in all."""
        self.done += count
        self.add(size - self.file_bytes)  # their size on disk, whatever their encoding
        self.file_bytes = 0

    def add(self, size):
        self.done_bytes += size

    def note(self, message):
        sys.stderr.write(message + "\n")

    def close(self):
        pass


class PlainCounter(Silent):
    """One line, redrawn in place at most four times a second, cleared at the end."""

    shown = True

    def __init__(self):
        super().__init__()
        self.start = time.monotonic()
        self.drawn_at = self.start + DELAY - 0.25
        self.width = 0

    def add(self, size):
        super().add(size)
        now = time.monotonic()
        if now - self.drawn_at >= 0.25:
            self.drawn_at = now
            rate = self.done_bytes / max(now - self.start, 1e-9)
            left = int(max(self.total_bytes - self.done_bytes, 0) / rate) if rate else 0
            self.draw(f"{self.done}/{self.files} files, {rate / 1e6:.1f} MB/s, "
                      f"{left // 60}:{left % 60:02d} left")

    def draw(self, text):
        sys.stderr.write("\r" + text.ljust(self.width))
        sys.stderr.flush()
        self.width = len(text)

    def note(self, message):
        self.close()
        super().note(message)

    def close(self):
        if self.width:
            self.draw("")
            sys.stderr.write("\r")
            self.width = 0


class Bar(Silent):
    """A tqdm bar that runs on bytes, so that the time left weighs big files fairly."""

    shown = True

    def __init__(self, tqdm):
        super().__init__()
        # No thread of tqdm's own: workers are forked while the bar is up.
        tqdm.monitor_interval = 0
        self.bar = tqdm(desc="0/0 files", total=0, unit="B", unit_scale=True,
                        delay=DELAY, leave=False, file=sys.stderr, dynamic_ncols=True,
                        bar_format="{desc} {percentage:3.0f}%|{bar}| {rate_fmt}, {remaining} left")

    def found(self, files, size):
        super().found(files, size)
        self.bar.total = self.total_bytes
        self.bar.set_description_str(f"{self.done}/{self.files} files", refresh=False)

    def add(self, size):
        super().add(size)
        self.bar.set_description_str(f"{self.done}/{self.files} files", refresh=False)
        self.bar.update(size)

    def note(self, message):
        self.bar.write(message, file=sys.stderr)

    def close(self):
        self.bar.close()


def progress(shown):
    """The progress display for a run, of the inputs that it is told are found."""
    if not shown:
        return Silent()
    try:
        from tqdm import tqdm
    except ImportError:
        return PlainCounter()
    return Bar(tqdm)
