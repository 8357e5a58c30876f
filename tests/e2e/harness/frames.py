"""The frames each window on a desktop shows, counted from outside through the X server.

bench/frame_watch.cpp asks the X server (its DAMAGE extension) to report every change to each
new top-level window. A program puts every frame it draws into its window, the same picture as
the last one too, so each frame shown is proof that the program has gone once round its frame
loop, events polled included, with nothing asked of the program itself. Some X servers report a
frame as a few changes in a row (sway's Xwayland: two or three within half a millisecond), so
changes closer together than FRAME_GAP count as one frame.

A desktop that draws programs' windows inside a window of its own (Wine's virtual desktop) is
watched with `inner`: each window inside it is counted on its own, with its moves, for a move
changes a window's contents without a frame. Uses paths.
"""

import os
import subprocess
import threading

from .paths import FRAME_WATCH


FRAME_GAP = 2_000_000   # ns: frames come 8.3 ms apart; the changes of one frame, within half a millisecond


class FrameWatch:
    """Counts the frames of every window created on a desktop from the moment it is started.

    `spawn` starts a process the way the desktop starts its own, stopped with the desktop. With
    `inner`, the windows inside the top-level ones are watched too, and their moves counted; `gap`
    is the least time between two frames of a window, in ns.
    """

    def __init__(self, spawn, inner=False, gap=FRAME_GAP):
        if not os.path.exists(FRAME_WATCH):
            raise AssertionError(f"{FRAME_WATCH} is missing: build the project (scripts/test builds it)")
        self.gap = gap
        self.process = spawn([FRAME_WATCH, *(["--inner"] if inner else [])], stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        if not first.startswith("ready "):
            raise AssertionError(f"the frame watch did not start: {first!r} (exit status {self.process.poll()})")
        self.counts = {}   # window id -> frames seen
        self.last_change = {}   # window id -> when the watch saw its last change, ns
        self.moves = {}   # window id -> moves to another place seen
        self.paths = {}   # window id -> where it was made in its parent and every place it moved to, as (x, y)
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        with self.process.stdout:
            for line in self.process.stdout:
                kind, when, window, *rest = line.split()
                when, window = int(when), int(window)
                with self.lock:
                    if kind == "changed":
                        if when - self.last_change.get(window, -self.gap) >= self.gap:
                            self.counts[window] = self.counts.get(window, 0) + 1
                        self.last_change[window] = when
                    elif kind == "created":
                        self.paths[window] = [tuple(map(int, rest))] if rest else []
                    elif kind == "moved":
                        place, path = tuple(map(int, rest)), self.paths.setdefault(window, [])
                        if not path or path[-1] != place:   # not merely restacked
                            self.moves[window] = self.moves.get(window, 0) + 1
                            path.append(place)

    def count(self, window):
        """How many frames the window has shown so far."""
        with self.lock:
            return self.counts.get(int(str(window), 0), 0)

    def moved(self, window):
        """How many times the window has moved inside the window it is in."""
        with self.lock:
            return self.moves.get(int(str(window), 0), 0)

    def path(self, window):
        """Where the window was made inside the window it is in, and every place it has moved to
        there, in turn: each one the X server gave it, however soon the next followed."""
        with self.lock:
            return list(self.paths.get(int(str(window), 0), []))
