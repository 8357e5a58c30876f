"""Wine, for the Windows executable: a private prefix, and the two desktops that run the
executable in one: Wine on openbox, and Wine's virtual desktop, which draws itself as Windows does.

In its virtual desktop Wine is the window manager: it draws every window's frame and title bar
inside one X window of its own and, when a title bar is dragged, runs the modal move loop that
Windows runs, which holds the program's thread until the button is let go. A window there is an X
window inside the desktop's, its client area one inside that. It has no workspaces, and its
windows are minimized, restored and moved with the mouse, as on Windows. Uses processes, frames,
toy and desktops.
"""

import atexit
import functools
import glob
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from .desktops import Desktop, Moves, Openbox
from .frames import FrameWatch
from .paths import WINDOWS_EXE, in_repository
from .processes import NotYet, Started, wait_until

# Wine's frame around a window, as its default theme draws it: the caption buttons' centres from
# the frame's right edge, and a minimized window's short title bar, as wide on Wine 8 as on Wine
# 10 and as tall as the caption (24 px on Wine 8, 31 on Wine 10).
MINIMIZE_BUTTON = 48    # px left of the frame's right edge
MINIMIZED_WIDTH = 160   # px
MINIMIZED_HEIGHT_MAX = 40   # px
# Wine's server, as Debian installs it for each word size.
SERVERS = {"wineserver", "wineserver32", "wineserver64"}
# The compiler the executable is cross-built with (cmake/mingw-w64-x86_64.cmake).
WINDOWS_CC = "x86_64-w64-mingw32-gcc-posix"
# Runs a program with its address space laid out the same every time (see unrandomised).
_UNRANDOMISED = ("setarch", "--addr-no-randomize")
_built_programs = {}


@functools.cache
def _may_unrandomise():
    return subprocess.run([*_UNRANDOMISED, "true"], capture_output=True).returncode == 0


def unrandomised(*command):
    """`command`, a program of Wine's (wine, wineboot), run with its processes' address space laid
    out the same every time, as are the Windows processes it starts.

    Debian builds Wine without its preloader, which keeps the addresses that Windows reserves free
    before anything else is mapped. Without it, the kernel's random start of a process's heap,
    anywhere in the gigabyte above Wine's loader, now and then covers the page at 0x7ffe0000 that
    Windows' shared data must have, and the process ends as it starts: "failed to map the shared
    user data: c0000018" (2 in 1 800 starts of `wine cmd`, a toy's test in some hundred, which
    starts Wine's services too). Unrandomised, the heap starts where the loader ends, well below.
    Where the system does not let a process turn the randomisation off (a container's filter of
    system calls may not), the command runs as it stands.
    """
    return [*_UNRANDOMISED, *command] if _may_unrandomise() else list(command)


def windows_program(name):
    """A small Windows program of the tests' own, tests/e2e/windows/<name>.c, built with the
    executable's compiler, once a test process, into a folder of its own that goes with the
    process; returns its path."""
    if name not in _built_programs:
        folder = tempfile.mkdtemp(prefix="tryumel-windows-program-")
        atexit.register(shutil.rmtree, folder, ignore_errors=True)
        program = os.path.join(folder, f"{name}.exe")
        built = subprocess.run([WINDOWS_CC, "-Wall", "-Wextra", "-Werror", "-O1", "-o", program,
                                in_repository("tests", "e2e", "windows", f"{name}.c")], capture_output=True, text=True)
        if built.returncode != 0:
            raise AssertionError(f"{WINDOWS_CC} could not build {name}.c:\n{built.stderr}")
        _built_programs[name] = program
    return _built_programs[name]


class WinePrefix(Started):
    """A private Wine prefix, booted, with nothing to download or ask; use as a context manager.
    `env` is what a program run in it needs added to its environment."""

    def start(self):
        self.folder = tempfile.mkdtemp(prefix="tryumel-wine-")
        # no Mono or Gecko: nothing to download, nothing to ask; of Wine's own messages its errors
        # alone, so that a program that Wine could not start says why on its standard error
        self.env = {"WINEPREFIX": self.folder, "WINEDEBUG": "-all,err+all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
        # Wine's errors let through at the boot, for its output to say why, should it fail.
        boot = subprocess.run(unrandomised("wineboot", "--init"),
                              env={**os.environ, **self.env, "WINEDEBUG": "fixme-all"},
                              capture_output=True, text=True, timeout=300)
        if boot.returncode != 0:
            raise AssertionError(f"wineboot failed with status {boot.returncode}:\n{boot.stdout}{boot.stderr}")

    def in_prefix(self):
        """{pid: command line} of the processes running in the prefix: those with its WINEPREFIX."""
        found = {}
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if f"WINEPREFIX={self.folder}".encode() not in environ.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    found[int(entry)] = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                pass   # gone meanwhile
        return found

    def running(self):
        """The command lines of the processes running in the prefix, for a failure to show."""
        return list(self.in_prefix().values())

    def processor_time(self, program):
        """The processor time, in s, that the prefix's processes running `program` (a Windows
        executable's file name) have used so far, with the prefix's server's, which does the work
        of every call a program makes into Windows' messages and waits."""
        ticks = 0
        for pid, command in self.in_prefix().items():
            first = command.split(" ", 1)[0]
            if first.split("\\")[-1] != program and os.path.basename(first) not in SERVERS:
                continue
            try:
                with open(f"/proc/{pid}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue   # gone meanwhile
            ticks += int(fields[11]) + int(fields[12])   # utime and stime, every thread's
        return ticks / os.sysconf("SC_CLK_TCK")

    def set_dpi(self, dpi):
        """Sets the dots an inch that the prefix's next session gives its programs, and ends this one."""
        env = {**os.environ, **self.env}
        add = unrandomised("wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                           "/t", "REG_DWORD", "/d", str(dpi), "/f")
        result = subprocess.run(add, env=env, capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise AssertionError(f"wine reg could not set LogPixels ({result.returncode}): {result.stdout}{result.stderr}")
        self.end_session()

    def end_session(self):
        """Ends every process running in the prefix, and waits until its server is gone."""
        env = {**os.environ, **self.env}
        subprocess.run(["wineserver", "--kill"], env=env, capture_output=True, timeout=60)
        subprocess.run(["wineserver", "--wait"], env=env, capture_output=True, timeout=60)

    def server_folders(self):
        """The folders the prefix's server keeps its socket in, which outlive it: Debian's Wine
        makes one of a random name under TMPDIR and names the socket's folder in it after the
        prefix's device and inode. (Wine 10 cannot be given a TMPDIR of the test's own: it
        aborts, "free(): invalid pointer".)"""
        prefix = os.stat(self.folder)
        return glob.glob(os.path.join(tempfile.gettempdir(), "wine-*", f"server-{prefix.st_dev:x}-{prefix.st_ino:x}"))

    def close(self):
        if getattr(self, "folder", None) is None:
            return
        if hasattr(self, "env"):
            # Wait for the prefix's server to be gone: a new prefix may get the same inode number,
            # and with it the same server socket, which a dying server would still hold.
            self.end_session()
        for server in self.server_folders():
            shutil.rmtree(server, ignore_errors=True)
            try:
                os.rmdir(os.path.dirname(server))   # unless another prefix's server is in it too
            except OSError:
                pass
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder = None


class OnWine:
    """What a desktop that runs Windows programs under Wine adds: a Wine prefix, its own unless
    one is handed in (which then outlives the desktop), and the toy run as the Windows executable."""

    def __init__(self, prefix=None):
        super().__init__()
        self.prefix, self.own_prefix = prefix, prefix is None

    def start(self):
        if self.own_prefix:
            self.prefix = WinePrefix().__enter__()
        super().start()

    def close(self):
        super().close()
        if self.own_prefix and self.prefix is not None:
            self.prefix.close()

    def start_toy(self, windows_exe=WINDOWS_EXE, env=None, timeout=120, **options):
        """The Windows executable, `windows_exe`, started under Wine."""
        if not os.path.exists(windows_exe):
            raise AssertionError(f"{windows_exe} is missing: build it with scripts/build-windows")
        return super().start_toy(windows_exe=windows_exe, env={**self.prefix.env, **(env or {})}, timeout=timeout,
                                 **options)

    def windows_command(self, exe):
        """The command that runs a Windows executable on this desktop."""
        return unrandomised("wine", exe)

    def state(self):
        return f"{super().state()}; running in Wine's prefix: {self.prefix.running() if self.prefix else []}"

    def tell_dpi(self, dpi):
        """Gives Windows programs the scale as Windows' display settings do: the registry's
        LogPixels, which a Wine session reads as it starts (the prefix's ends first)."""
        self.prefix.set_dpi(dpi)


class WineOnOpenbox(OnWine, Openbox):
    """Windows programs under Wine, their windows framed by openbox: GLFW's Windows side hears of
    the window's position from Wine as it hears of it from Windows."""

    name = "Wine on openbox"
    # Wine carries out a move at once, as Windows does, and then takes the window manager's
    # answer for a move too: an answer that comes after the program's next move, to a request
    # already overtaken, sets the window back to where the older request put it. At a move a
    # frame, the window manager's answer is late whenever it is busy for more than a frame, and
    # on a loaded machine so often that a held key carries the window nowhere for seconds. The
    # toy's own steps are checked where Wine is the window manager, on its virtual desktop.
    moves = Moves.ECHOED
    test_name = "WineOnOpenbox"
    labels = ("windows",)   # left out with the Windows executable
    # Half a core, with Wine, its server and its services beside the toy: a third of one on average
    # (held at 2 cores, one kept busy besides).
    slots = 1
    packages = ("openbox", "wine", "wine64")


class WineDesktop(OnWine, Desktop):
    """Wine's virtual desktop, as large as the X screen, on an X server of its own.

    It starts with the first program run in it (windows_command), and ends with the last.
    """

    name = "Wine's virtual desktop"
    moves = Moves.ANYWHERE
    test_name = "WindowsDesktop"
    labels = ("windows", "windows-desktop")   # left out with the Windows executable
    # Its tests compare the frames a second, and the processor time they cost, in one moment with
    # those of the next, on the same share: a core of their own, of which the toy, Wine's server
    # and its desktop use some 0.8 (held at 2 cores with one kept busy besides, and on 11).
    slots = 2
    packages = ("wine", "wine64")

    def start_display(self):
        self.start_xvfb()

    def watch_frames(self):
        # Each frame shows as one change of the program's client area, and every move of its
        # window as another, which the toy's frames leave out.
        return FrameWatch(self.spawn, inner=True, gap=0)

    def windows_command(self, exe):
        width, height = self.screen
        return unrandomised("wine", "explorer", f"/desktop=tryumel,{width}x{height}", exe)

    def client_window(self, window):
        """The window inside Wine's frame that the program draws in."""
        def inside():
            found = re.findall(r"^\s+(0x[0-9a-f]+) ", self.x("xwininfo", "-children", "-id", window), re.M)
            return found[0] if found else NotYet("no window inside it yet")

        return wait_until(inside, 10, "the client area inside Wine's frame")

    def frames_shown(self, toy):
        """Frames of the toy: the changes of its client area that were not its window's moves."""
        return self.frames.count(toy.window) - self.frames.moved(toy.named_window)

    def path_of(self, toy):
        """The places of the toy's window on the virtual desktop, the window Wine made for it there."""
        return self.frames.path(toy.named_window)

    def focus(self, window):
        """Gives the window with the client area `window` the keyboard: Wine hears of it through
        its frame, the X window it made for the window."""
        self.x("xdotool", "windowfocus", "--sync", self._parent(window))

    def frame_extents(self, window):
        """(left, right, top, bottom) of Wine's frame around the client area `window`."""
        fx, fy, fw, fh = self.geometry(self._parent(window))
        x, y, w, h = self.geometry(window)
        return (x - fx, fx + fw - x - w, y - fy, fy + fh - y - h)

    def window_state(self, window):
        """"Iconic" once Wine shows the window as a short title bar, "Normal" otherwise."""
        width, height = self.geometry(self._parent(window))[2:]
        return "Iconic" if width == MINIMIZED_WIDTH and height <= MINIMIZED_HEIGHT_MAX else "Normal"

    def minimize(self, window):
        """Minimizes a window with its frame's minimize button; returns once Wine has."""
        fx, fy, fw, _ = self.geometry(self._parent(window))
        top = self.frame_extents(window)[2]
        self.x("xdotool", "mousemove", str(fx + fw - MINIMIZE_BUTTON), str(fy + top // 2), "click", "1")
        wait_until(lambda: self.window_state(window) == "Iconic" or NotYet(self.window_state(window)), 10,
                   "Wine to minimize the window")

    def restore(self, window):
        """Restores a minimized window by double-clicking its short title bar; returns once it shows."""
        fx, fy, fw, fh = self.geometry(self._parent(window))
        self.x("xdotool", "mousemove", str(fx + fw // 2), str(fy + fh // 2), "click", "--repeat", "2",
               "--delay", "80", "1")
        wait_until(lambda: self.window_state(window) == "Normal" or NotYet(self.window_state(window)), 10,
                   "Wine to show the window again")

    def requests_handled(self, window):
        """Wine moves its windows itself, at once: nothing to wait for."""

    def visit_another_workspace(self, window):
        raise unittest.SkipTest("Wine's virtual desktop has no workspaces")

    def move_window(self, window, offset, steps=15):
        """Drags the window by its title bar, as a hand would, and lets go."""
        self.press_title_bar(window)
        try:
            self.drag_pressed(window, offset, steps)
        finally:
            self.let_go()

    def press_title_bar(self, window, along=300):
        """Presses the mouse's first button on the window's title bar, and keeps it down."""
        x, y, _, _ = self.geometry(window)
        top = self.frame_extents(window)[2]
        self.x("xdotool", "mousemove", str(x + along), str(y - top // 2), "mousedown", "1")

    def drag_pressed(self, window, offset, steps=15, pause=0.0):
        """With the button held on the title bar, moves the mouse by `offset` in steps, each once
        the window has followed the last, and `pause` s after the one before; the button stays down."""
        start = self.geometry(window)[:2]
        step = (offset[0] // steps, offset[1] // steps)
        for k in range(1, steps + 1):
            if k > 1:
                time.sleep(pause)   # a hand's pace, not a wait for anything
            self.x("xdotool", "mousemove_relative", "--", str(step[0]), str(step[1]))
            target = (start[0] + k * step[0], start[1] + k * step[1])

            def arrived():
                now = self.geometry(window)[:2]
                return now == target or NotYet(f"at {now}")

            wait_until(arrived, 10, f"Wine to move the window from {start} to {target}, step {k} of {steps}")

    def let_go(self):
        self.x("xdotool", "mouseup", "1")

    def picture(self, window):
        """What the screen shows of a window's client area now, as RGBA: read while Windows' modal
        loop holds the program, when its own screenshot key cannot reach it."""
        x, y, width, height = self.geometry(window)
        return self.screen_picture((x, y, x + width, y + height)).convert("RGBA")
