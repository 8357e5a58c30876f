"""The frames each window on a desktop shows, counted from outside through the X server.

bench/frame_watch.cpp asks the X server (its DAMAGE extension) to report every change to each
new top-level window. A program puts every frame it draws into its window, the same picture as
the last one too, so each frame shown is proof that the program has gone once round its frame
loop, events polled included, with nothing asked of the program itself. Some X servers report a
frame as a few changes in a row (sway's Xwayland: two or three within half a millisecond), so
changes closer together than FRAME_GAP count as one frame. Uses processes.
"""

import os
import subprocess
import threading

from .processes import wait_until

FRAME_WATCH = os.environ.get("TRYUMEL_FRAME_WATCH", os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "build", "bench", "frameWatch"))
FRAME_GAP = 2_000_000   # ns: frames come 8.3 ms apart; the changes of one frame, within half a millisecond


class FrameWatch:
    """Counts the frames of every window created on a desktop from the moment it is started.

    `spawn` starts a process the way the desktop starts its own, stopped with the desktop.
    """

    def __init__(self, spawn):
        if not os.path.exists(FRAME_WATCH):
            raise AssertionError(f"{FRAME_WATCH} is missing: build the project (scripts/test builds it)")
        self.process = spawn([FRAME_WATCH], stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        if not first.startswith("ready "):
            raise AssertionError(f"the frame watch did not start: {first!r} (exit status {self.process.poll()})")
        self.counts = {}   # window id -> frames seen
        self.last_change = {}   # window id -> when the watch saw its last change, ns
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        with self.process.stdout:
            for line in self.process.stdout:
                kind, when, window = line.split()[:3]
                if kind != "changed":
                    continue
                when, window = int(when), int(window)
                with self.lock:
                    if when - self.last_change.get(window, -FRAME_GAP) >= FRAME_GAP:
                        self.counts[window] = self.counts.get(window, 0) + 1
                    self.last_change[window] = when

    def count(self, window):
        """How many frames the window has shown so far."""
        with self.lock:
            return self.counts.get(int(window), 0)

    def wait_for_frames(self, window, frames, since, what):
        """Waits until the window has shown `frames` more frames than the count `since`."""
        wait_until(lambda: self.count(window) >= since + frames, 20, f"{frames} frames of the window after {what}")
