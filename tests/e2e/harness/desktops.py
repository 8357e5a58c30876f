"""Desktops for the toy: an X server with a window manager, or a headless Wayland compositor with
its Xwayland, and what such a desktop does on its own (moves a window, as a pager or a drag does;
minimizes and restores it; switches workspaces).

Xvfb picks a free display itself; a compositor's Xwayland is found through a program the
compositor starts. Windows are read and moved with the usual X tools, and their frames counted
through the X server. Uses processes, frames and toy.
"""

import json
import os
import pwd
import re
import select
import shutil
import subprocess
import tempfile
import unittest

from .frames import FrameWatch
from .processes import (UNPRIVILEGED_USER, NotYet, Started, as_user, environment_without_display, stop_process,
                        wait_until)
from .toy import Toy

SCREEN_SIZE = (1600, 1000)

# The desktops a test can ask for. "openbox" and "mutter-x11" are X11 window managers on Xvfb; the
# others are headless Wayland compositors, each with its own Xwayland, in which the toy runs.
WAYLAND_COMPOSITORS = ("mutter", "kwin", "sway")
X11_WINDOW_MANAGERS = ("openbox", "mutter-x11")
# mutter as the suite runs it: without its animations, whose frames the software renderer here
# draws slowly, so slowly that one minimize's 250 ms of shrinking took 3 to 4.5 processor-seconds
# on two idle cores, and on a busy share kept mutter from the X server's requests for up to 15 s;
# and logging what it does with a window's focus and state, read when a window does not come back.
MUTTER_ENV = {"MUTTER_DEBUG_DISABLE_ANIMATIONS": "1", "MUTTER_DEBUG": "focus,window-state"}
COMPOSITOR_SIZE = (1280, 800)
# The refresh of mutter's virtual monitor. At its 60 Hz mutter redraws the whole screen with the
# software renderer after each frame of the toy, which on a test's share of one and a half cores
# keeps it busy all along, and it gets to the X server's requests only between redraws: measured
# there, a switch back to the toy's workspace took 1.1 s on two idle cores and 2.2 s (up to 3.3)
# with half of one busy, against 0.14 s on sixteen; at 30 Hz, 1.1 s (up to 1.4) on the busy share.
# A desktop that draws on a graphics card is done with a redraw in a sliver of its frame.
MUTTER_REFRESH = 30     # Hz
STATIC_GRAVITY = 10   # X11's: a window's place is its inside's, not its frame's


class Desktop(Started):
    """An X server with an optional window manager; use as a context manager.

    `window_manager` is None (a bare Xvfb), one of X11_WINDOW_MANAGERS on Xvfb (True means
    openbox), or one of WAYLAND_COMPOSITORS, whose Xwayland is then the X server.
    """

    def __init__(self, window_manager=None):
        self.window_manager = "openbox" if window_manager is True else (window_manager or None)
        if self.window_manager not in (None, *X11_WINDOW_MANAGERS, *WAYLAND_COMPOSITORS):
            raise ValueError(f"no such desktop: {window_manager}")
        super().__init__()
        self.display_pipe = None
        self.folder = tempfile.mkdtemp(prefix="tryumel-e2e-")
        self.env = environment_without_display()
        self.compositor_env = None
        self.compositor_user = None
        self.window_manager_process = None

    def start(self):
        if self.window_manager in WAYLAND_COMPOSITORS:
            self._start_compositor()
        else:
            self._start_server()
        if self.window_manager in X11_WINDOW_MANAGERS:
            self._start_window_manager()
        self.frames = FrameWatch(self._spawn)   # before any window it is to count opens

    def close(self):
        self._stop_processes()
        if self.display_pipe is not None:
            os.close(self.display_pipe)
            self.display_pipe = None
        shutil.rmtree(self.folder, ignore_errors=True)

    def _spawn(self, args, group=False, **kwargs):
        kwargs.setdefault("env", self.env)
        return super()._spawn(args, group, **kwargs)

    def _start_server(self):
        # Xvfb writes its display number to this pipe once it listens, and again whenever it
        # starts a new server generation; the read end stays open for as long as the server runs.
        self.display_pipe, write_end = os.pipe()
        width, height = SCREEN_SIZE
        log = open(os.path.join(self.folder, "xvfb.log"), "wb")
        try:
            server = self._spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
        finally:
            os.close(write_end)
            log.close()
        ready, _, _ = select.select([self.display_pipe], [], [], 20)
        number = os.read(self.display_pipe, 64).decode().strip() if ready else ""
        if not number:
            raise AssertionError(f"Xvfb gave no display number (exit status {server.poll()}): {self.server_log()}")
        self.env["DISPLAY"] = f":{number}"

    def server_log(self):
        return self.log("xvfb.log")

    def log(self, name):
        try:
            with open(os.path.join(self.folder, name), errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def _start_window_manager(self):
        log = open(os.path.join(self.folder, "wm.log"), "wb")
        if self.window_manager == "openbox":
            command = ["openbox", "--sm-disable"]
        else:
            command = ["dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"]
        with log:
            self.window_manager_process = self._spawn(command, group=True, stdout=log, stderr=subprocess.STDOUT,
                                                      env={**self.env, **MUTTER_ENV})
        self.wait_for_window_manager()

    def state(self):
        """A line on how the desktop fares, for a message when a window does not show."""
        process = self.window_manager_process
        if process is None:
            return f"the desktop is {self.window_manager or 'a bare X server'}"
        status = "running" if process.poll() is None else f"ended with status {process.returncode}"
        return f"{self.window_manager} is {status}; it logged {self.log('wm.log')[-600:]!r}"

    def wait_for_window_manager(self):
        """Waits until the window manager shows the windows that programs map."""
        wait_until(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                   30, f"the window manager to take over the screen; its log:\n{self.log('wm.log')[-2000:]}")
        # openbox says it has taken over before it handles a single request to map a window, and
        # a window mapped in between is never shown at all: it stays unmapped for good. A window
        # of another program, once shown, proves the window manager past that.
        probe, _ = self._open_other_window()
        stop_process(probe)

    def _start_compositor(self):
        """Starts a headless Wayland compositor with Xwayland and takes its X display from it.

        The compositor starts one program of ours with its own environment: that program writes
        the display (and the key to it) the compositor chose, then waits until it is stopped.
        """
        width, height = COMPOSITOR_SIZE
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        report = os.path.join(runtime, "x11-display")
        user = UNPRIVILEGED_USER if os.geteuid() == 0 and self.window_manager == "sway" else None
        grant = f"xhost +si:localuser:{pwd.getpwuid(os.geteuid()).pw_name} >/dev/null; " if user else ""
        reporter = f"{grant}env >{report}.part && mv {report}.part {report}"
        # mutter and KWin end when the program they started ends; sway starts its programs in
        # sessions of their own, beyond the reach of the compositor's process group.
        staying = f"{reporter} && exec sleep infinity"
        env = {**self.env, **MUTTER_ENV, "XDG_RUNTIME_DIR": runtime}
        command = ["dbus-run-session", "--"]

        if self.window_manager == "mutter":
            command += ["mutter", "--headless", "--wayland", "--virtual-monitor", f"{width}x{height}@{MUTTER_REFRESH}",
                        "--", "sh", "-c", staying]
        elif self.window_manager == "kwin":
            # The packaged binary carries a file capability that this kind of sandbox refuses to
            # grant; a private copy runs without it. KWin loads its own Qt platform only into a
            # program of that name.
            kwin = os.path.join(self.folder, "kwin", "kwin_wayland")
            os.mkdir(os.path.dirname(kwin))
            shutil.copy("/usr/bin/kwin_wayland", kwin)
            command += [kwin, "--virtual", "--xwayland", "--width", str(width), "--height", str(height),
                        "--exit-with-session", f"sh -c '{staying}'"]
        else:
            config = os.path.join(self.folder, "sway.config")
            with open(config, "w") as out:
                out.write(f"output HEADLESS-1 resolution {width}x{height}\n"
                          "xwayland enable\n"
                          f"exec sh -c '{reporter}'\n")
            env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
            command = ["sway", "--config", config]
            if user:
                os.chmod(self.folder, 0o711)
                os.chmod(config, 0o644)
                shutil.chown(runtime, user)
                env["HOME"] = runtime
                command = as_user(user, command)
        self.compositor_env = env
        self.compositor_user = user

        with open(os.path.join(self.folder, "compositor.log"), "wb") as log:
            compositor = self._spawn(command, group=True, env=env, cwd=runtime, stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=subprocess.STDOUT)

        def reported():
            if compositor.poll() is not None:
                raise AssertionError(f"{self.window_manager} ended with status {compositor.returncode}:\n"
                                     f"{self.log('compositor.log')[-3000:]}")
            try:
                with open(report) as lines:
                    return dict(line.rstrip("\n").split("=", 1) for line in lines if "=" in line)
            except FileNotFoundError:
                return None

        chosen = wait_until(reported, 60, f"{self.window_manager} to start its Xwayland")
        if self.window_manager == "sway":   # sway listens for swaymsg by the time it runs programs
            sock = next(name for name in os.listdir(runtime) if name.startswith("sway-ipc."))
            self.compositor_env["SWAYSOCK"] = os.path.join(runtime, sock)
        self.env["DISPLAY"] = chosen["DISPLAY"]
        if chosen.get("XAUTHORITY"):
            self.env["XAUTHORITY"] = chosen["XAUTHORITY"]
        self.wait_for_window_manager()

    def compositor_command(self, *args):
        """Runs a command as the compositor's own user, in its environment; returns what it printed."""
        args = as_user(self.compositor_user, args)
        result = subprocess.run(args, env={**self.compositor_env, **self.env}, capture_output=True, text=True,
                                timeout=20)
        if result.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed ({result.returncode}): {result.stdout}{result.stderr}")
        return result.stdout

    def geometry(self, window=None):
        """(x, y, width, height) of a window's inside on the screen, or of the screen when None."""
        info = self.x("xwininfo", *(("-id", window) if window else ("-root",)))
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def screen_size(self):
        """The X screen's size, as the X server reports it."""
        return self.geometry()[2:]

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
            self._ask_to_move_window(window, target, step)

            def arrived():
                now = self.geometry(window)[:2]
                return now == target or NotYet(f"at {now}")

            wait_until(arrived, 10, f"the desktop to move the window from {start} to {target}, step {k} of {steps}")

    def _ask_to_move_window(self, window, target, step):
        if self.window_manager == "sway":
            for direction, amount in (("right", step[0]), ("down", step[1])):
                if amount:
                    self.compositor_command("swaymsg", f"[id={int(window)}]", "move", direction, f"{amount}", "px")
            return
        # Any EWMH window manager moves a window at a pager's request. Static gravity places the
        # window's inside where asked, whatever frame the window manager has put around it and
        # whatever gravity the window itself asked for.
        self.x("wmctrl", "-i", "-r", window, "-e", f"{STATIC_GRAVITY},{target[0]},{target[1]},-1,-1")

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager put around a window."""
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)",
                          self.x("xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False))
        return tuple(int(n) for n in found.groups()) if found else (0, 0, 0, 0)

    def caught_up(self, window):
        """Returns once the window manager has handled every request about the window made so far.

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

    def requests_handled(self, window):
        """Returns once every request about the window made so far has had its outcome: at once
        where no window manager stands between a program and the X server, or where it refuses a
        program's own moves (sway); elsewhere once the window manager has caught up."""
        if self.window_manager in (*X11_WINDOW_MANAGERS, "mutter", "kwin"):
            self.caught_up(window)

    def focus(self, window):
        """Gives a window the keyboard's focus, as clicking it would."""
        if self.window_manager in X11_WINDOW_MANAGERS:
            self.x("xdotool", "windowactivate", "--sync", window)
        else:
            # No window manager to ask, or a compositor's: keys sent into its Xwayland go to the X
            # server's focus.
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

    def said_last(self, about, lines=12):
        """The last lines of the desktop's own logs that mention `about`, for a failure to show."""
        said = (self.log("compositor.log") + self.log("wm.log")).splitlines()
        return "\n".join([line for line in said if about in line][-lines:])

    def visit_another_workspace(self, window):
        """Switches to another workspace than the window's and back, each time once the desktop shows it."""
        if self.window_manager == "sway":
            def shown():
                return json.loads(self.compositor_command("swaymsg", "-r", "-t", "get_outputs"))[0]["current_workspace"]

            home = shown()
            for workspace in ("away" if home != "away" else "home", home):
                self.compositor_command("swaymsg", "workspace", workspace)
                wait_until(lambda: shown() == workspace or NotYet(shown()), 10, f"sway to show workspace {workspace}")
            return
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

    def windows_command(self, exe):
        """The command that runs a Windows executable on this desktop: Wine, its windows framed by
        the window manager."""
        return ["wine", exe]

    def client_window(self, window):
        """The window a program draws in, given the one the desktop shows with its title."""
        return window

    def frames_shown(self, toy):
        """The frames the toy has shown so far."""
        return self.frames.count(toy.window)

    def start_other_window(self):
        """Opens a small window of another program and returns its id."""
        return self._open_other_window()[1]

    def _open_other_window(self):
        """Opens a small window of another program; returns the program and the window's id once shown."""
        other = self._spawn(["xmessage", "-center", "another program"],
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



class DesktopTestCase(unittest.TestCase):
    """Gives each test a desktop of its own, stopped with all it holds when the test ends."""

    window_manager = False

    def make_desktop(self):
        return Desktop(self.window_manager)

    def setUp(self):
        self.desktop = self.make_desktop().__enter__()
        self.addCleanup(self.desktop.close)
