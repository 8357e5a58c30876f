"""The whole toy against its floor, watched from outside in a private X desktop.

The toy and the floor (the same window and picture with nothing else to do) run one after the
other, alternating over several rounds, in an Xvfb with a window manager. Another X client,
frameWatch, sees each frame as the change it makes to the window's contents and stamps it with
the monotonic clock; the processes' CPU time and peak resident memory come from the kernel. The
binaries run exactly as built: nothing is preloaded, linked in or asked of them.

A second check ties the frame rate to something the toy does: while Right is held, the window
travels 3 pixels in every frame, so its travel, divided by 3 and by the time the key was down,
is the frame rate, counted without the watch. (A moving window also changes on the screen when
it moves, so the watch's count does not serve there.) With --check-watch, one more run of the
toy has a small library preloaded that notes each frame as the toy hands it to the X server,
and the two counts over the same stretch are compared; the measured runs never preload it.
"""

import argparse
import collections
import contextlib
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.desktops import Openbox  # noqa: E402
from harness.processes import wait_until  # noqa: E402
from harness.toy import Toy  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
STEER_STEP_X = 3   # px the window travels per frame while Right is held

# The least frame rate the toy must reach, and the most each ratio toy / floor may be.
TARGETS = {"fps": 119.5, "cpu": 1.02, "peak_rss": 1.02, "startup": 1.05}


class FrameWatch:
    """frameWatch's report of every window on the desktop: its owner, its changes, its first frame."""

    def __init__(self, desktop, binary):
        self.process = desktop.spawn([binary], stdout=subprocess.PIPE, text=True)
        self.lock = threading.Lock()
        self.owner = {}                                  # window -> process id
        self.changes = collections.defaultdict(list)     # window -> [ns]
        self.drawn = {}                                  # window -> ns of its first frame
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(20):
            raise AssertionError("frameWatch did not start")

    def _read(self):
        for line in self.process.stdout:
            kind, ns, *rest = line.split()
            with self.lock:
                if kind == "ready":
                    self.ready.set()
                elif kind == "created":   # the X server hands out the ids of closed windows again
                    self.owner.pop(rest[0], None)
                    self.changes.pop(rest[0], None)
                    self.drawn.pop(rest[0], None)
                elif kind == "owner":
                    self.owner[rest[0]] = int(rest[1])
                elif kind == "changed":
                    self.changes[rest[0]].append(int(ns))
                elif kind == "drawn":
                    self.drawn[rest[0]] = int(ns)

    def first_frame(self, window, pid):
        with self.lock:
            return self.drawn.get(window) if self.owner.get(window) == pid else None

    def frames(self, window, start, end):
        """When each frame between the two instants (ns) was shown."""
        with self.lock:
            first = self.drawn.get(window, end)
            return [t for t in self.changes[window] if max(start, first) <= t <= end]


def cpu_seconds(pid):
    """The process's CPU time so far, all its threads, those ended included."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS   # utime, stime


@contextlib.contextmanager
def running(desktop, watch, program, env=None):
    """Starts `program` and yields it once its first frame shows, with the time of that frame as
    `first_frame`; then asks it to close and checks that it ends with status 0."""
    run = Toy(desktop, program=program, env=env)
    try:
        run.first_frame = wait_until(lambda: watch.first_frame(run.window, run.process.pid), 30,
                                     f"{program}'s first frame")
        yield run
        run.request_close()
        status = run.exit_status()
        if status != 0:
            raise AssertionError(f"{program} ended with status {status}")
    finally:
        if run.alive():
            run.process.kill()


def measure(desktop, watch, program, warmup=0.0, seconds=0.0):
    """One run of one program: its start-up, and a steady stretch if `seconds`."""
    with running(desktop, watch, program) as run:
        result = {"startup_ms": (run.first_frame - run.started) / 1e6}
        if seconds:
            time.sleep(warmup)   # let the start-up's work and the blocks' first fall pass
            cpu_before, start = cpu_seconds(run.process.pid), time.monotonic_ns()
            time.sleep(seconds)  # the stretch under measurement
            cpu_after, end = cpu_seconds(run.process.pid), time.monotonic_ns()
            result.update(frames=watch.frames(run.window, start, end), wall_s=(end - start) / 1e9,
                          cpu_s=cpu_after - cpu_before, peak_rss_kib=run.memory_kib("VmHWM"))
    return result


def frame_rate(frames):
    return (len(frames) - 1) / ((frames[-1] - frames[0]) / 1e9)


def summarise(runs, startups):
    intervals = sorted((b - a) / 1e6 for run in runs for a, b in zip(run["frames"], run["frames"][1:]))
    if not intervals:
        raise AssertionError("no frames were seen")
    shown = sum(len(run["frames"]) - 1 for run in runs)
    spanned = sum((run["frames"][-1] - run["frames"][0]) / 1e9 for run in runs)
    return {
        # One stall of the whole virtual machine costs a round a dozen frames whichever program
        # it falls on; the median of the rounds is what the program itself sustains, and the
        # rate of all rounds together, shown beside it, keeps the stalls in view.
        "fps": statistics.median(frame_rate(run["frames"]) for run in runs),
        "fps_all": shown / spanned,
        "median_ms": statistics.median(intervals),
        "p99_ms": intervals[min(len(intervals) - 1, int(0.99 * len(intervals)))],
        "max_ms": intervals[-1],
        "cpu": sum(run["cpu_s"] for run in runs) / sum(run["wall_s"] for run in runs),
        "peak_rss": statistics.median(run["peak_rss_kib"] for run in runs) / 1024,
        "startup": statistics.median(startups),
    }


def travel_check(desktop, watch, program, seconds):
    """(The frame rate counted from the window's travel, CPU seconds per second) while Right is held."""
    with running(desktop, watch, program) as toy:
        toy.focus()
        before = toy.position()
        toy.key_down("Right")
        cpu_before, pressed = cpu_seconds(toy.process.pid), time.monotonic_ns()
        time.sleep(seconds)  # the stretch under measurement
        cpu_after, released = cpu_seconds(toy.process.pid), time.monotonic_ns()
        toy.key_up("Right")
        after = toy.wait_still()
    held = (released - pressed) / 1e9
    return (after[0] - before[0]) / STEER_STEP_X / held, (cpu_after - cpu_before) / held


def sleep_overshoot(samples=200, planned=0.0076):
    """How late this machine wakes a thread that sleeps most of a frame, as the library's pacing does.

    The library sleeps 95 % of what is left of a frame and busy-waits the last 5 %, about 0.4 ms:
    a wake-up later than that makes the frame late, and the library does not catch up.
    """
    late = []
    for _ in range(samples):
        start = time.monotonic()
        time.sleep(planned)
        late.append(time.monotonic() - start - planned)
    reserve = planned / 0.95 * 0.05
    return statistics.mean(late) * 1e6, sum(1 for x in late if x > reserve) / samples


def watch_check(desktop, watch, program, preload, seconds):
    """(frames the watch saw, frames the program handed to the X server) over the same stretch."""
    stamps_path = os.path.join(desktop.folder, "frame-count.txt")
    with running(desktop, watch, program, env={"LD_PRELOAD": preload, "FRAME_COUNT_FILE": stamps_path}) as run:
        time.sleep(1.0)       # past start-up
        start = time.monotonic_ns()
        time.sleep(seconds)   # the stretch under measurement
        end = time.monotonic_ns()
        seen = len(watch.frames(run.window, start, end))
    with open(stamps_path) as stamps:
        handed = sum(1 for line in stamps if start <= int(line) <= end)
    return seen, handed


ROWS = [  # key, heading, format, how the ratio is judged
    ("fps", "frames per second, median of the rounds", "{:.2f}", None),
    ("fps_all", "frames per second, all rounds together", "{:.2f}", None),
    ("median_ms", "frame interval, median (ms)", "{:.3f}", None),
    ("p99_ms", "frame interval, 99th percentile (ms)", "{:.3f}", None),
    ("max_ms", "frame interval, maximum (ms)", "{:.3f}", None),
    ("cpu", "CPU seconds per wall second", "{:.4f}", "cpu"),
    ("peak_rss", "peak resident memory (MiB)", "{:.2f}", "peak_rss"),
    ("startup", "start to first frame shown, median (ms)", "{:.1f}", "startup"),
]


def report(toy, floor):
    """Prints the table; returns whether every target was met."""
    met = True
    print(f"| {'measure':<40} | {'tryumel':>9} | {'floor':>9} | {'ratio':>6} | target |")
    print(f"|{'-' * 42}|{'-' * 11}|{'-' * 11}|{'-' * 8}|--------|")
    for key, heading, form, judged in ROWS:
        ratio = toy[key] / floor[key]
        if key == "fps":   # the toy's own rate; the floor's shows what the machine allows
            ok = toy[key] >= TARGETS["fps"]
            verdict = f"tryumel ≥ {TARGETS['fps']}: {'met' if ok else 'MISSED'}"
        elif judged:
            ok = ratio <= TARGETS[judged]
            verdict = f"≤ {TARGETS[judged]}: {'met' if ok else 'MISSED'}"
        else:
            ok, verdict = True, ""
        met = met and ok
        print(f"| {heading:<40} | {form.format(toy[key]):>9} | {form.format(floor[key]):>9} | "
              f"{ratio:>6.3f} | {verdict}")
    return met


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--toy", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--watch", required=True, help="the frameWatch binary")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--seconds", type=float, default=10.0, help="measured stretch of each run")
    parser.add_argument("--warmup", type=float, default=3.0, help="seconds after the first frame not measured")
    parser.add_argument("--startups", type=int, default=20, help="extra starts of each, for the start-up time")
    parser.add_argument("--check-watch", metavar="LIBRARY",
                        help="the frameCount library, to check the watch's count against the toy's own")
    arguments = parser.parse_args()

    with open("/proc/loadavg") as load:
        print(f"load average before: {' '.join(load.read().split()[:3])}; {os.cpu_count()} CPUs")
    mean_late, share_late = sleep_overshoot()
    print(f"this machine wakes a 7.6 ms sleep {mean_late:.0f} µs late on average; {share_late:.1%} of the "
          f"wake-ups miss the library's 0.4 ms busy-wait reserve, and each such one makes a frame late")
    programs = {"tryumel": arguments.toy, "floor": arguments.floor}
    runs = {"tryumel": [], "floor": []}
    startups = {"tryumel": [], "floor": []}
    with Openbox() as desktop:
        watch = FrameWatch(desktop, arguments.watch)
        for number in range(arguments.rounds):
            # ABBA order: a drift in the machine's speed during the rounds falls on both alike
            order = ["tryumel", "floor"] if number % 2 == 0 else ["floor", "tryumel"]
            for name in order:
                run = measure(desktop, watch, programs[name], arguments.warmup, arguments.seconds)
                runs[name].append(run)
                startups[name].append(run["startup_ms"])
                print(f"round {number + 1}, {name}: {len(run['frames'])} frames in {run['wall_s']:.2f} s "
                      f"({frame_rate(run['frames']):.2f} per second), "
                      f"CPU {run['cpu_s']:.2f} s, peak {run['peak_rss_kib']} KiB, "
                      f"first frame after {run['startup_ms']:.1f} ms", flush=True)
        for number in range(arguments.startups):
            for name in (["tryumel", "floor"] if number % 2 == 0 else ["floor", "tryumel"]):
                startups[name].append(measure(desktop, watch, programs[name])["startup_ms"])
        print(f"{arguments.startups} more starts of each: start to first frame, median "
              f"{statistics.median(startups['tryumel']):.1f} ms (tryumel), "
              f"{statistics.median(startups['floor']):.1f} ms (floor)", flush=True)
        travel_fps, steering_cpu = travel_check(desktop, watch, arguments.toy, min(arguments.seconds, 3.0))
        if arguments.check_watch:
            seen, handed = watch_check(desktop, watch, arguments.toy, arguments.check_watch, arguments.seconds)

    print()
    toy = summarise(runs["tryumel"], startups["tryumel"])
    floor = summarise(runs["floor"], startups["floor"])
    met = report(toy, floor)
    print()
    print(f"steering: with Right held, the toy used {steering_cpu:.4f} CPU seconds per second, "
          f"{steering_cpu / floor['cpu']:.3f} times the floor at rest")
    print(f"cross-check: with Right held, the toy's window travelled {travel_fps:.2f} frames' worth "
          f"of 3 px per second (the watch counted {toy['fps']:.2f} frames per second at rest)")
    if arguments.check_watch:
        print(f"cross-check: in {arguments.seconds:g} s of a run with frameCount preloaded, the toy handed "
              f"{handed} frames to the X server and the watch saw {seen}")
    print("every target met" if met else "a target was MISSED")


if __name__ == "__main__":
    main()
