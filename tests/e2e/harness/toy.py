"""The real program on an X desktop: started in a folder of its own, its window found, read and
driven with real key events, its screenshots taken with its own F12 key.

The window is read back from the X server, never from the program. Uses paths, processes, source and window;
the desktop it runs on is handed in (desktops.Desktop).
"""

import math
import os
import re
import shutil
import subprocess
import tempfile
import time

from PIL import Image

from .paths import TRYUMEL
from .processes import UNPRIVILEGED_USER, NotYet, as_user, wait_until
from .source import TITLE
from .window import SteeredWindow


# Each steering key and the way it moves the window: across, down.
STEERING_KEYS = {"Right": (1, 0), "d": (1, 0), "Left": (-1, 0), "a": (-1, 0),
                 "Up": (0, -1), "w": (0, -1), "Down": (0, 1), "s": (0, 1)}

REPRESS_GAP = 0.05     # s between releasing a key and pressing it again: past auto-repeat

LIBRARY_LOG_LINE = re.compile(r"^(TRACE|DEBUG|INFO|WARNING|ERROR|FATAL): ")


class Toy(SteeredWindow):
    """The real program, running on a desktop in a folder of its own, with `arguments`.

    `program` runs another native program in its place (the benchmark's floor, for one). With
    `windows_exe`, the Windows executable is copied into that folder and run under Wine, or, with
    `installed`, run under Wine where it was installed, from that folder. `env` is
    added to the desktop's environment. With `writable=False` the toy may not write to its
    folder; where the tests run as root, who may write anywhere, it then runs as nobody from a
    copy of itself. Its standard output and error go to files beside its folder, not into it.
    """

    def __init__(self, desktop, program=None, arguments=(), windows_exe=None, installed=False, env=None,
                 writable=True, timeout=30):
        self.desktop = desktop
        self.folder = tempfile.mkdtemp(dir=desktop.folder, prefix="toy-")
        self.stdout_path = self.folder + ".stdout.txt"
        self.stderr_path = self.folder + ".stderr.txt"
        self.screenshots = 0
        self.released = {}   # key -> (when it was last released, the frames shown by then)
        if windows_exe and installed:
            command = desktop.windows_command(windows_exe)
        elif windows_exe:
            shutil.copy(windows_exe, self.folder)
            command = desktop.windows_command(os.path.basename(windows_exe))
        else:
            command = [os.path.abspath(program) if program else TRYUMEL, *arguments]
        if not writable:
            if os.geteuid() == 0:
                command[0] = shutil.copy(command[0], self.folder)
                os.chmod(desktop.folder, 0o711)   # nobody may pass through to the copy, no more
                command = as_user(UNPRIVILEGED_USER, command)
            os.chmod(self.folder, 0o555)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.started = time.monotonic_ns()   # the clock the X watch of the benchmark stamps with
            self.process = desktop.spawn(command, cwd=self.folder, env={**desktop.env, **(env or {})},
                                          stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        # Wine's windows carry no process id of the launcher; the title is ours alone on this desktop.
        self.find_by_title = bool(windows_exe)
        # The window the desktop shows, with the toy's title, and the one inside it that the toy
        # draws in, whose place is the client area's; one and the same where the desktop frames
        # windows from outside.
        self.named_window = wait_until(self._find_window, timeout, "the toy's window to show")
        self.window = desktop.client_window(self.named_window)

    def _find_window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the toy ended with status {self.process.returncode} before its window "
                                 f"showed; it printed:\n{self.output()}\nand to standard error:\n{self.errors()[-2000:]}")
        search = ["--name", f"^{TITLE}$"] if self.find_by_title else ["--pid", str(self.process.pid)]
        found = self.desktop.x("xdotool", "search", "--onlyvisible", *search, check=False).split()
        if found:
            return found[0]
        # What there is instead, for the message if the window never shows.
        hidden = self.desktop.x("xdotool", "search", *search, check=False).split()
        states = {w: (re.search(r"Map State: (\w+)", self.desktop.x("xwininfo", "-id", w, check=False)),
                      self.desktop.x("xprop", "-id", w, "WM_STATE", check=False).strip().replace("\n", " "))
                  for w in hidden}
        states = {w: f"{found.group(1) if found else '?'}, {wm_state}" for w, (found, wm_state) in states.items()}
        return NotYet(f"windows {states}; {self.desktop.state()}; the toy printed {self.output()[-600:]!r} "
                      f"and to standard error {self.errors()[-300:]!r}")

    def output(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as out:
            return out.read()

    def errors(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as err:
            return err.read()

    def client_geometry(self):
        """The client area's (x, y, width, height) on the desktop."""
        return self.desktop.geometry(self.window)

    def property(self, name):
        return self.desktop.x("xprop", "-id", self.named_window, name)

    def focus(self):
        self.desktop.focus(self.window)

    def take_screenshot(self):
        """Presses F12 and returns the picture the toy saves for it, as RGBA."""
        image = self.attempt_screenshot()
        if image is None:
            raise AssertionError(f"the toy could not save its screenshot; it printed at the end:\n"
                                 f"{self.output()[-600:]}")
        return image

    def attempt_screenshot(self):
        """Presses F12; returns the picture saved for it, or None once the library has said it could not.

        The key stays down until one or the other: a press and release that fall into one
        frame's event poll would never be seen as a press.
        """
        name = f"screenshot{self.screenshots:03d}.png"
        path = os.path.join(self.folder, name)
        failed = f"/{name}] Screenshot could not be saved"

        def outcome():   # (the picture,) or (None,) once decided; None while neither
            image = self._complete_image(path)
            if image is not None:
                return (image,)
            return (None,) if failed in self.output() else None

        self.key_down("F12")
        try:
            image, = wait_until(outcome, 20, f"{name} to be saved")
        except AssertionError as failure:
            focus = self.desktop.x("xdotool", "getwindowfocus", check=False).strip()
            raise AssertionError(f"{failure}\nthe focus is on {focus}, the toy's window is {self.window}; "
                                 f"the toy printed at the end:\n{self.output()[-600:]}") from None
        finally:
            self.key_up("F12")
        self.screenshots += 1   # the library counts a press it could not save, too
        return image

    @staticmethod
    def _complete_image(path):
        try:
            with Image.open(path) as image:
                image.load()
                return image.convert("RGBA")
        except (FileNotFoundError, OSError, SyntaxError):
            return None

    def title_bar_point(self, along=300):
        """A point on the window manager's title bar above the client area."""
        top = self.desktop.frame_extents(self.window)[2]
        if top < 4:
            raise AssertionError(f"the window has no title bar to drag: {self.property('_NET_FRAME_EXTENTS')}")
        x, y = self.position()
        return (x + along, y - top // 2)

    def steps_taken(self):
        """The frames the window has shown: the toy takes one step a frame."""
        return self.desktop.frames_shown(self)

    def wait_for_frames(self, frames, since, what):
        """Waits until the toy has shown `frames` more frames than the count `since`."""
        def shown():
            taken = self.steps_taken()
            return taken >= since + frames or NotYet(f"{taken - since} frames")

        try:
            wait_until(shown, 20, f"{frames} frames of the window after {what}")
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the window is at {self.position()}, "
                                 f"{self.desktop.window_state(self.window) or 'in no state'}") from None

    def position(self):
        """The client area's top-left corner on the desktop."""
        return self.client_geometry()[:2]

    def opening_place(self):
        """Where the toy asks for its window when it opens: its client area centred on the screen."""
        width, height = self.desktop.screen_size()
        client = self.client_geometry()[2:]   # on a sharp screen, larger than the toy's own pixels
        return ((width - client[0]) // 2, (height - client[1]) // 2)

    def wait_opened(self):
        """Waits until the window stands where the toy asked for it when it opened; returns that place.

        The toy asks for its place only after its window has shown. A window manager puts a new
        window at a place of its own first and carries out the toy's request when it gets to it,
        which a busy one does after the window has shown and lain still for a while: a window
        that stops moving has not necessarily arrived. Only for desktops that carry out a
        program's own moves.
        """
        place = self.opening_place()

        def arrived():
            now = self.position()
            return now if now == place else NotYet(f"at {now}")

        return wait_until(arrived, 20, f"the window to open at {place}", interval=0.05)

    def wait_still(self):
        """Waits until the window has stopped moving; returns where it came to rest.

        The toy goes on asking for moves until it has seen its keys released, and a busy window
        manager carries out the last of them a while later, after the window has lain still for
        longer than a look at it takes: so first the toy's frames after the release, then a round
        trip through the window manager, and only then a window that no longer moves.
        """
        if self.released:
            _, frames = max(self.released.values())
            self.wait_for_frames(3, frames, "releasing the keys")
        self.desktop.requests_handled(self.window)
        return super().wait_still()

    def positions_during(self, seconds):
        """Every window position seen while watching it for `seconds`."""
        seen = set()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            seen.add(self.position())
        return seen

    def key_down(self, *keys):
        """Presses the keys together, as close to the same instant as the X server allows.

        A key released a moment ago is pressed again only once the toy has seen it released: a
        release and a press that reach the toy in one frame's event poll leave the key down, and
        the press unseen. Two frames shown after the release prove a poll between them, however
        slowly the machine runs; a third, that a frame seen in parts was not counted twice. The
        windowing library also takes a release followed within 20 ms by a press of the same key
        for the keyboard's auto-repeat, not for a new press.
        """
        released = [self.released[key] for key in keys if key in self.released]
        if released:
            when, frames = max(released)
            time.sleep(max(0.0, when + REPRESS_GAP - time.monotonic()))
            self.wait_for_frames(3, frames, f"releasing {', '.join(keys)}")
        self.desktop.x("xdotool", "keydown", "--delay", "0", *keys)

    def key_up(self, *keys):
        self.desktop.x("xdotool", "keyup", "--delay", "0", *keys)
        released = (time.monotonic(), self.steps_taken())
        self.released.update((key, released) for key in keys)

    def steps_while_held(self, key, distance=60):
        """Holds a steering key until the window has gone `distance` px its way.

        Returns the step (across, down) that every move seen is made of, and the positions seen.
        """
        sx, sy = STEERING_KEYS[key]
        start = self.position()
        before = self.desktop.path_of(self)
        _, seen = self.hold_watching(
            [key], lambda p: (p[0] - start[0]) * sx + (p[1] - start[1]) * sy >= distance, f"{key} to move the window")
        # Besides the places read, every one the X server gave the window meanwhile, as the desktop's
        # frame watch saw them: a read of the place may take two of the toy's frames, and where the
        # desktop answers reads in time with its own frames, as KWin does, every read can fall an
        # even number of steps from the start.
        moves = self.desktop.path_of(self)[len(before):] if before else []
        offsets = [(x - start[0], y - start[1]) for x, y in seen]
        offsets += [(x - before[-1][0], y - before[-1][1]) for x, y in moves]
        return steps_seen(offsets), seen + moves

    def request_close(self):
        """Asks the window manager to close the window, as its close button does."""
        self.desktop.x("wmctrl", "-i", "-c", self.window)

    def exit_status(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            shown = "shows" if self.desktop.x("xwininfo", "-id", self.named_window, check=False) else "is gone"
            raise AssertionError(f"the toy was still running after {timeout} s, and its window {shown}; it printed "
                                 f"at the end:\n{self.output()[-800:]}\nand to standard error "
                                 f"{self.errors()[-800:]!r}; {self.desktop.state()}") from None

    def alive(self):
        return self.process.poll() is None

    def memory_kib(self, field):
        """A memory figure of the running toy from the kernel, in KiB: "VmRSS" now, "VmHWM" at peak."""
        with open(f"/proc/{self.process.pid}/status") as status:
            found = re.search(rf"^{field}:\s+(\d+) kB", status.read(), re.M)
        if not found:
            raise AssertionError(f"the kernel reports no {field} for process {self.process.pid}")
        return int(found.group(1))


def steps_seen(offsets):
    """The largest whole step that every move seen is made of, across and down, given the offsets
    (across, down) of the places seen from the one the window started from.

    Each place of the window seen while a key is held lies some number of frames from the start;
    over many, the greatest common divisor of the offsets is the distance of one frame's step.
    """
    return tuple(math.gcd(*(offset[axis] for offset in offsets)) for axis in (0, 1))
