"""Desktops for the toy, each a class of its own: a bare X server, and X11 window managers on one
(openbox, and GNOME's mutter as an X11 window manager); the Wayland compositors are in
compositors, Wine's desktops in wine. A desktop owns the programs it runs, their environment and
its quirks; the tests ask it to do what a desktop does on its own (move a window, as a pager or a
drag does; minimize and restore it; switch workspaces) through the interface of `Desktop`.

Xvfb picks a free display itself. Windows are read and moved with the usual X tools, and their
frames counted through the X server. Uses processes, frames and toy.
"""

import enum
import os
import re
import select
import shutil
import subprocess
import tempfile
import unittest

from PIL import ImageGrab

from .frames import FrameWatch
from .processes import NotYet, Started, environment_without_display, stop_process, wait_until
from .toy import Toy

SCREEN_SIZE = (1600, 1000)
# mutter as the suite runs it: without its animations, whose frames the software renderer here
# draws slowly, so slowly that one minimize's 250 ms of shrinking took 3 to 4.5 processor-seconds
# on two idle cores, and on a busy share kept mutter from the X server's requests for up to 15 s;
# and logging what it does with a window's focus and state, read when a window does not come back.
MUTTER_ENV = {"MUTTER_DEBUG_DISABLE_ANIMATIONS": "1", "MUTTER_DEBUG": "focus,window-state"}
STATIC_GRAVITY = 10   # X11's: a window's place is its inside's, not its frame's


class Moves(enum.Enum):
    """What a desktop does with a program's own moves of its window, as a message says it."""

    ANYWHERE = "carries out a program's own moves of its window anywhere"
    CLAMPED = "keeps a window that a program moves on the screen"
    REFUSED = "refuses a program's own moves of its window"
    # carried out, but the window manager's answers to them come late and reach the program as
    # moves of their own, back to where earlier ones went
    ECHOED = "answers a program's moves of its window late, and each late answer reaches the program as a move back"


class Desktop(Started):
    """A desktop of the test's own, with its X server; use as a context manager.

    `name` says which desktop it is, in messages; `moves` what it does with a program's own moves
    of its window (Moves). What is written here is what an X11 desktop with a window manager that
    follows the EWMH does; each desktop overrides where it does otherwise. `places_new_windows` is
    true of a desktop that opens a window at a place of its own choosing, whatever the program
    asked for.

    As a platform of the suite (platforms): `test_name` names the test cases made for it, `slots`
    is the share of the machine its tests run on (two slots a core), enough for the toy to keep its
    own pace beside the desktop's own programs, `labels` are those its tests add to their module's,
    and `packages` are the Debian packages it runs, which Debian has from `debian_from` on.
    """

    name = None
    moves = None
    places_new_windows = False
    test_name = None
    slots = 1
    labels = ()
    packages = ()
    debian_from = 0   # the first Debian release that has the packages: any
    log_name = None   # the log of the desktop's own program, in `folder`
    screen = SCREEN_SIZE   # the X screen's size, where the desktop starts an Xvfb
    # The desktop's scale, as the dots an inch it tells programs (96 at 100 %, 192 at 200 %), in
    # its own way (tell_dpi); None leaves its default. Set before the desktop starts.
    dpi = None

    def __init__(self):
        super().__init__()
        self.folder = tempfile.mkdtemp(prefix="tryumel-e2e-")
        self.env = environment_without_display()
        self.display_pipe = None
        self.desktop_process = None   # the desktop's own program, where it runs one

    def start(self):
        self.start_display()
        if self.dpi is not None:
            self.tell_dpi(self.dpi)
        self.frames = self.watch_frames()   # before any window it is to count opens

    def tell_dpi(self, dpi):
        """Tells the programs started from now on the desktop's scale, as X11's desktops do: in
        the X resource Xft.dpi, which GNOME's and KDE's settings daemons set at 96 times it."""
        result = subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {dpi}\n", env=self.env,
                                capture_output=True, text=True, timeout=20)
        if result.returncode != 0 or f"Xft.dpi:\t{dpi}" not in self.x("xrdb", "-query"):
            raise AssertionError(f"xrdb could not set Xft.dpi to {dpi} ({result.returncode}): {result.stderr.strip()}")

    def start_display(self):
        """Starts the X server and whatever runs on it, and names the server in `env`."""
        raise NotImplementedError

    def watch_frames(self):
        return FrameWatch(self.spawn)

    def close(self):
        self.stop_processes()
        if self.display_pipe is not None:
            os.close(self.display_pipe)
            self.display_pipe = None
        shutil.rmtree(self.folder, ignore_errors=True)

    def spawn(self, args, group=False, **kwargs):
        """Starts a program on this desktop, stopped with it."""
        kwargs.setdefault("env", self.env)
        return super().spawn(args, group, **kwargs)

    def start_xvfb(self):
        """Starts an Xvfb of the desktop's own and names it in `env`."""
        # Xvfb writes its display number to this pipe once it listens, and again whenever it
        # starts a new server generation; the read end stays open for as long as the server runs.
        self.display_pipe, write_end = os.pipe()
        width, height = self.screen
        log = open(os.path.join(self.folder, "xvfb.log"), "wb")
        try:
            server = self.spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
        finally:
            os.close(write_end)
            log.close()
        ready, _, _ = select.select([self.display_pipe], [], [], 20)
        number = os.read(self.display_pipe, 64).decode().strip() if ready else ""
        if not number:
            raise AssertionError(f"Xvfb gave no display number (exit status {server.poll()}): {self.log('xvfb.log')}")
        self.env["DISPLAY"] = f":{number}"

    def log(self, name):
        try:
            with open(os.path.join(self.folder, name), errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def state(self):
        """A line on how the desktop fares, for a message when a window does not show."""
        process = self.desktop_process
        if process is None:
            return f"the desktop is {self.name}"
        status = "running" if process.poll() is None else f"ended with status {process.returncode}"
        return f"{self.name} is {status}; it logged {self.log(self.log_name)[-2000:]!r}"

    def said_last(self, about, lines=12):
        """The last lines of the desktop's own log that mention `about`, for a failure to show."""
        said = self.log(self.log_name).splitlines() if self.log_name else []
        return "\n".join([line for line in said if about in line][-lines:])

    def wait_for_window_manager(self):
        """Waits until the window manager shows the windows that programs map."""
        try:
            wait_until(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                       30, f"{self.name} to take over the screen")
        except AssertionError as failure:
            raise AssertionError(f"{failure}; {self.state()}") from None
        # openbox says it has taken over before it handles a single request to map a window, and
        # a window mapped in between is never shown at all: it stays unmapped for good. A window
        # of another program, once shown, proves the window manager past that.
        probe, _ = self._open_other_window()
        stop_process(probe)

    def geometry(self, window=None):
        """(x, y, width, height) of a window's inside on the screen, or of the screen when None."""
        info = self.x("xwininfo", *(("-id", window) if window else ("-root",)))
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def screen_size(self):
        """The X screen's size, as the X server reports it."""
        return self.geometry()[2:]

    def screen_picture(self, box=None):
        """What the X screen shows now, as RGB: the whole of it, or its (left, top, right, bottom) `box`."""
        return ImageGrab.grab(bbox=box, xdisplay=self.env["DISPLAY"]).convert("RGB")

    def move_window(self, window, offset, steps=15):
        """Has the desktop itself move a window by `offset`, in steps, as a drag would.

        A desktop carries out a request a moment after it was made, and later still when it is
        busy. So every step aims at a place counted from where the window stood before the first,
        and the next is asked for only once the X server shows the window there: a read taken
        before the desktop has acted can neither lose a step nor count one twice.
        """
        start = self.geometry(window)[:2]
        step = (offset[0] // steps, offset[1] // steps)
        for k in range(1, steps + 1):
            target = (start[0] + k * step[0], start[1] + k * step[1])
            self.ask_to_move_window(window, target, step)

            def arrived():
                now = self.geometry(window)[:2]
                return now == target or NotYet(f"at {now}")

            wait_until(arrived, 10, f"the desktop to move the window from {start} to {target}, step {k} of {steps}")

    def ask_to_move_window(self, window, target, step):
        """Asks the desktop to move a window to `target`, `step` on from where it stands."""
        # Any EWMH window manager moves a window at a pager's request. Static gravity places the
        # window's inside where asked, whatever frame the window manager has put around it and
        # whatever gravity the window itself asked for.
        self.x("wmctrl", "-i", "-r", window, "-e", f"{STATIC_GRAVITY},{target[0]},{target[1]},-1,-1")

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager put around a window."""
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)",
                          self.x("xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False))
        return tuple(int(n) for n in found.groups()) if found else (0, 0, 0, 0)

    def requests_handled(self, window):
        """Returns once every request about the window made so far has had its outcome.

        A window manager handles the requests about a window in the order the X server passed
        them on, and a busy one handles them late. So it is asked for a change it shows: to keep
        the window above others and to stop again. Once both show, so has the outcome of every
        request made before them, a program's own moves of its window among them.
        """
        def above():
            return "_NET_WM_STATE_ABOVE" in self.x("xprop", "-id", window, "_NET_WM_STATE", check=False)

        for wanted in (not above(), above()):
            self.x("wmctrl", "-i", "-r", window, "-b", f"{'add' if wanted else 'remove'},above")
            wait_until(lambda: above() == wanted or NotYet(f"kept above: {not wanted}"), 10,
                       f"the window manager to {'keep the window above others' if wanted else 'stop that'}")

    def focus(self, window):
        """Gives a window the keyboard's focus, as clicking it would."""
        # Where no window manager stands between, or a compositor's: keys sent into its X server
        # go to the X server's focus.
        self.x("xdotool", "windowfocus", "--sync", window)

    def window_state(self, window):
        """The window's state as its window manager last set it: "Normal", "Iconic", or None."""
        found = re.search(r"window state: (\w+)", self.x("xprop", "-id", window, "WM_STATE", check=False))
        return found.group(1) if found else None

    def minimize(self, window):
        """Minimizes a window as its title bar's button would; returns once the desktop has."""
        self.x("xdotool", "windowminimize", window)
        wait_until(lambda: self.window_state(window) == "Iconic" or NotYet(self.window_state(window)), 10,
                   "the desktop to minimize the window")

    def restore(self, window):
        """Shows a minimized window again as its task bar button would; returns once it shows."""
        self.x("xdotool", "windowactivate", window)

        def shown():
            state, mapped = self.window_state(window), "IsViewable" in self.x("xwininfo", "-id", window)
            return (state == "Normal" and mapped) or NotYet(f"{state}, {'mapped' if mapped else 'unmapped'}")

        try:
            wait_until(shown, 10, "the desktop to show the window again")
        except AssertionError as failure:
            raise AssertionError(f"{failure}; what the desktop said of it last:\n"
                                 f"{self.said_last(hex(int(window, 0)))}") from None

    def visit_another_workspace(self, window):
        """Switches to another workspace than the window's and back, each time once the desktop shows it."""
        # A desktop may not have said yet how many workspaces it has or which one shows (mutter on
        # Wayland, until the first switch): a property not there yet reads as not yet.
        def read(*query):   # (the number,), or not yet
            said = self.x("xdotool", *query, check=False).strip()
            return (int(said),) if said.lstrip("-").isdigit() else NotYet(f"{' '.join(query)} gave {said!r}")

        count, = wait_until(lambda: read("get_num_desktops"), 10, "the number of workspaces")
        if count < 2:
            self.x("xdotool", "set_num_desktops", "2")   # KWin starts with one
            wait_until(lambda: (read("get_num_desktops") or (0,))[0] >= 2, 10, "a second workspace")
        home, = wait_until(lambda: read("get_desktop_for_window", window), 10, "the window's workspace")
        for desktop in (1 - min(home, 1), home):
            self.x("xdotool", "set_desktop", str(desktop))
            try:
                wait_until(lambda: read("get_desktop") == (desktop,) or NotYet(read("get_desktop")), 10,
                           f"the desktop to show workspace {desktop}")
            except AssertionError as failure:
                raise AssertionError(f"{failure}; what the desktop said of workspaces last:\n"
                                     f"{self.said_last('workspace')}") from None

    def x(self, *args, check=True):
        """Runs an X tool against this desktop and returns what it printed."""
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    def start_toy(self, **options):
        return Toy(self, **options)

    def client_window(self, window):
        """The window a program draws in, given the one the desktop shows with its title."""
        return window

    def frames_shown(self, toy):
        """The frames the toy has shown so far."""
        return self.frames.count(toy.window)

    def path_of(self, toy):
        """Where the toy's window stood on the desktop when the frame watch first saw it and every
        place the X server has moved it to since, in turn: those of the frame a window manager put
        it in, the root window's child it is in."""
        window, root = toy.window, self._root()
        while (parent := self._parent(window)) != root:
            window = parent
        return self.frames.path(window)

    def _parent(self, window):
        return re.search(r"Parent window id: (0x[0-9a-f]+)", self.x("xwininfo", "-tree", "-id", window)).group(1)

    def _root(self):
        return re.search(r"Window id: (0x[0-9a-f]+)", self.x("xwininfo", "-root")).group(1)

    def start_other_window(self):
        """Opens a small window of another program and returns its id."""
        return self._open_other_window()[1]

    def _open_other_window(self):
        """Opens a small window of another program; returns the program and the window's id once shown."""
        other = self.spawn(["xmessage", "-center", "another program"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def shown():
            found = self.x("xdotool", "search", "--onlyvisible", "--pid", str(other.pid), check=False).split()
            if not found:
                # xmessage does not name its process on its window; look it up by its class
                found = self.x("xdotool", "search", "--onlyvisible", "--class", "Xmessage", check=False).split()
            return found[0] if found else None

        return other, wait_until(shown, 20, "the other program's window to show")

    def drag(self, start, offset, steps=15):
        """Drags with the mouse's first button from `start` by `offset`, in steps, as a hand would."""
        self.x("xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1")
        for _ in range(steps):
            self.x("xdotool", "mousemove_relative", "--", str(offset[0] // steps), str(offset[1] // steps))
        self.x("xdotool", "mouseup", "1")


class BareX(Desktop):
    """An Xvfb and no window manager: a program's requests take effect at once, as it asks."""

    name = "a bare X server"
    moves = Moves.ANYWHERE

    def start_display(self):
        self.start_xvfb()

    def requests_handled(self, window):
        """Nothing stands between a program and the X server: every request has had its outcome."""


class X11WindowManager(Desktop):
    """An Xvfb with an X11 window manager, which frames, places and moves the windows; `command`
    starts it, with `env` added to the desktop's environment."""

    command = None
    env_added = {}
    log_name = "wm.log"

    def start_display(self):
        self.start_xvfb()
        with open(os.path.join(self.folder, self.log_name), "wb") as log:
            self.desktop_process = self.spawn(self.command, group=True, stdout=log, stderr=subprocess.STDOUT,
                                             env={**self.env, **self.env_added})
        self.wait_for_window_manager()

    def focus(self, window):
        self.x("xdotool", "windowactivate", "--sync", window)


class Openbox(X11WindowManager):
    name = "openbox"
    moves = Moves.ANYWHERE
    test_name = "Openbox"
    packages = ("openbox",)
    command = ["openbox", "--sm-disable"]


class MutterOnX11(X11WindowManager):
    """GNOME's mutter as an X11 window manager, as GNOME on Xorg runs it."""

    name = "mutter as an X11 window manager"
    moves = Moves.CLAMPED
    test_name = "GnomeOnXorg"
    labels = ("desktops",)   # left out with the desktops that scripts/test may leave out
    # It composites: on half a core it carried out one in forty of the toy's moves while a key was
    # held. On a whole one its tests use 0.4 of it on average, nearly all of it at peak.
    slots = 2
    packages = ("mutter", "dbus", "dbus-bin")
    command = ["dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"]
    env_added = MUTTER_ENV

    def wait_for_window_manager(self):
        """Waits, too, until mutter has drawn the screen: it composites, and until its first
        picture of the screen the X server shows its own black root where mutter shows its
        background. On a busy share it showed windows well before that, and a picture of the bare
        screen taken then had none of the background that the toy's window was to cover."""
        super().wait_for_window_manager()
        width, height = self.screen

        def drawn():
            black = sum(count for count, colour in self.screen_picture().getcolors(width * height) if colour == (0, 0, 0))
            return not black or NotYet(f"{black} px of the screen still black")

        wait_until(drawn, 20, "mutter to draw the screen")


class DesktopTestCase(unittest.TestCase):
    """Gives each test a desktop of its own, of the class `desktop_class`, stopped with all it
    holds when the test ends."""

    desktop_class = BareX

    def make_desktop(self):
        return self.desktop_class()

    def setUp(self):
        self.desktop = self.make_desktop().__enter__()
        self.addCleanup(self.desktop.close)
