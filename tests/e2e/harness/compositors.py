"""Headless Wayland compositors, each a desktop of its own, with the Xwayland the toy runs in:
GNOME's mutter, KDE's KWin, sway and labwc.

A compositor starts one program of ours with its own environment; that program writes the X
display (and the key to it) that the compositor chose, and the desktop takes it from there. Uses
processes and desktops.
"""

import json
import os
import pwd
import shutil
import signal
import stat
import subprocess
import tempfile
import unittest

from .desktops import MUTTER_ENV, STATIC_GRAVITY, Desktop, Moves
from .processes import UNPRIVILEGED_USER, NotYet, as_user, wait_until

COMPOSITOR_SIZE = (1280, 800)
# The refresh of mutter's virtual monitor. At its 60 Hz mutter redraws the whole screen with the
# software renderer after each frame of the toy, which on a test's share of one and a half cores
# keeps it busy all along, and it gets to the X server's requests only between redraws: measured
# there, a switch back to the toy's workspace took 1.1 s on two idle cores and 2.2 s (up to 3.3)
# with half of one busy, against 0.14 s on sixteen; at 30 Hz, 1.1 s (up to 1.4) on the busy share.
# A desktop that draws on a graphics card is done with a redraw in a sliver of its frame.
MUTTER_REFRESH = 30     # Hz
# A wlroots compositor (sway, labwc) with no screen and no input devices, drawing in software.
WLROOTS_HEADLESS = {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
# Where X servers keep their sockets, Xwayland among them. A booted system makes it at start, for
# every user (sticky and writable by all); mutter, finding none, makes it itself with the umask's
# mode and then refuses it as not writable by all, so that on a /tmp no X server has used yet (a
# clean system's) GNOME could not start. It is made here as a booted system has it.
X11_SOCKETS = "/tmp/.X11-unix"


def ensure_x11_sockets_folder(folder=X11_SOCKETS):
    """Makes the X servers' folder of sockets as a booted system has it, where there is none yet or
    it is this user's own with another mode; tests side by side may make it at once."""
    if not os.path.lexists(folder):
        made = tempfile.mkdtemp(prefix=".X11-unix.", dir=os.path.dirname(folder))
        os.chmod(made, 0o1777)   # (mkdir's mode is masked by the umask)
        try:
            os.rename(made, folder)
        except OSError:
            os.rmdir(made)   # another test's came first
    status = os.lstat(folder)
    if status.st_uid == os.geteuid() and stat.S_IMODE(status.st_mode) != 0o1777:
        os.chmod(folder, 0o1777)


class WaylandCompositor(Desktop):
    """A headless Wayland compositor of the desktop's own, and its Xwayland as the X server.

    Each compositor says how it is started (`command`), in which environment (`env_added`) and as
    which user (`user`, None for this process's own).
    """

    env_added = {}
    user = None
    log_name = "compositor.log"

    def start_display(self):
        ensure_x11_sockets_folder()
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        report = os.path.join(self.runtime, "x11-display")
        grant = f"xhost +si:localuser:{pwd.getpwuid(os.geteuid()).pw_name} >/dev/null; " if self.user else ""
        reporter = f"{grant}env >{report}.part && mv {report}.part {report}"
        self.compositor_env = {**self.env, **self.env_added, "XDG_RUNTIME_DIR": self.runtime}
        command = self.command(reporter)

        with open(os.path.join(self.folder, self.log_name), "wb") as log:
            compositor = self.desktop_process = self.spawn(command, group=True, env=self.compositor_env, cwd=self.runtime,
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

        def reported():
            if compositor.poll() is not None:
                raise AssertionError(f"{self.name} ended with status {compositor.returncode}:\n"
                                     f"{self.log(self.log_name)[-3000:]}")
            try:
                with open(report) as lines:
                    return dict(line.rstrip("\n").split("=", 1) for line in lines if "=" in line)
            except FileNotFoundError:
                return None

        chosen = wait_until(reported, 60, f"{self.name} to start its Xwayland")
        if "DISPLAY" not in chosen:   # it ran its programs with no X server to give them
            raise AssertionError(f"{self.name} started without its Xwayland:\n{self.log(self.log_name)[-3000:]}")
        self.env["DISPLAY"] = chosen["DISPLAY"]
        if chosen.get("WAYLAND_DISPLAY"):   # for the compositor's own tools
            self.compositor_env["WAYLAND_DISPLAY"] = chosen["WAYLAND_DISPLAY"]
        if chosen.get("XAUTHORITY"):
            self.env["XAUTHORITY"] = chosen["XAUTHORITY"]
        self.started()
        self.wait_for_window_manager()

    def command(self, reporter):
        """The command that starts the compositor, which runs the shell command `reporter` once
        its Xwayland listens."""
        raise NotImplementedError

    def started(self):
        """What there is to do once the compositor has started its programs."""

    STAYING_PID = "staying.pid"   # in the runtime folder: the program that holds the session open
    SESSION_END = 20   # s a compositor may take to end its session and its Xwayland's

    @classmethod
    def staying(cls, reporter):
        """`reporter`, and then a wait until it is stopped: mutter and KWin end when the program
        they started ends."""
        return f"{reporter} && echo $$ >{cls.STAYING_PID} && exec sleep infinity"

    def close(self):
        self.end_session()
        super().close()

    def end_session(self):
        """Ends the session as a person logging out does, where the compositor ends with its
        program: mutter stopped along with its Xwayland leaves the X display's lock files it
        made behind, and from those wlroots' compositors (sway's) look for a free display among
        the first 33 only; once every display there is taken, sway's Xwayland cannot start."""
        compositor = self.desktop_process
        try:
            with open(os.path.join(self.runtime, self.STAYING_PID)) as pid:
                staying = int(pid.read())
        except (AttributeError, OSError, ValueError):
            return   # never got as far, or this compositor does not end with its program
        if compositor is None or compositor.poll() is not None:
            return
        try:
            os.kill(staying, signal.SIGTERM)
            compositor.wait(self.SESSION_END)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass   # stopped with its process group, as it would have been

    def compositor_command(self, *args):
        """Runs a command as the compositor's own user, in its environment; returns what it printed."""
        args = as_user(self.user, args)
        result = subprocess.run(args, env={**self.compositor_env, **self.env}, capture_output=True, text=True,
                                timeout=20)
        if result.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed ({result.returncode}): {result.stdout}{result.stderr}")
        return result.stdout


class Mutter(WaylandCompositor):
    """GNOME's mutter, as GNOME on Wayland runs it."""

    name = "mutter"
    moves = Moves.CLAMPED
    test_name = "Gnome"
    slots = 1   # half a core: its tests use 0.37 of one on average (held at 2 cores, one kept busy besides)
    packages = ("mutter", "xwayland", "dbus", "dbus-bin")
    env_added = MUTTER_ENV

    def command(self, reporter):
        width, height = COMPOSITOR_SIZE
        return ["dbus-run-session", "--", "mutter", "--headless", "--wayland",
                "--virtual-monitor", f"{width}x{height}@{MUTTER_REFRESH}", "--", "sh", "-c", self.staying(reporter)]


class Kwin(WaylandCompositor):
    """KDE's KWin, as Plasma on Wayland runs it."""

    name = "KWin"
    moves = Moves.CLAMPED
    test_name = "Kde"
    slots = 1   # half a core: its tests use 0.44 of one on average (held as mutter's are)
    packages = ("kwin-wayland", "xwayland", "dbus", "dbus-bin")

    def command(self, reporter):
        # The packaged binary carries a file capability that this kind of sandbox refuses to
        # grant; a private copy runs without it. KWin loads its own Qt platform only into a
        # program of that name.
        kwin = os.path.join(self.folder, "kwin", "kwin_wayland")
        os.mkdir(os.path.dirname(kwin))
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        width, height = COMPOSITOR_SIZE
        return ["dbus-run-session", "--", kwin, "--virtual", "--xwayland", "--width", str(width),
                "--height", str(height), "--exit-with-session", f"sh -c '{self.staying(reporter)}'"]


class Sway(WaylandCompositor):
    """sway, a tiling compositor: it refuses a program's own moves of its window, has no
    minimizing, and is asked for its moves and workspaces through swaymsg."""

    name = "sway"
    moves = Moves.REFUSED
    test_name = "Sway"
    packages = ("sway", "xwayland", "x11-xserver-utils")   # xhost lets the tests into its X server
    env_added = WLROOTS_HEADLESS

    def __init__(self):
        super().__init__()
        # sway refuses to run as root
        self.user = UNPRIVILEGED_USER if os.geteuid() == 0 else None

    def command(self, reporter):
        width, height = COMPOSITOR_SIZE
        config = os.path.join(self.folder, "sway.config")
        with open(config, "w") as out:
            # sway starts its programs in sessions of their own, beyond the reach of the
            # compositor's process group: the reporter ends once it has reported.
            out.write(f"output HEADLESS-1 resolution {width}x{height}\n"
                      "xwayland enable\n"
                      f"exec sh -c '{reporter}'\n")
        command = ["sway", "--config", config]
        if self.user:
            os.chmod(self.folder, 0o711)
            os.chmod(config, 0o644)
            shutil.chown(self.runtime, self.user)
            self.compositor_env["HOME"] = self.runtime
        return as_user(self.user, command)

    def started(self):
        # sway listens for swaymsg by the time it runs programs
        sock = next(name for name in os.listdir(self.runtime) if name.startswith("sway-ipc."))
        self.compositor_env["SWAYSOCK"] = os.path.join(self.runtime, sock)

    def ask_to_move_window(self, window, target, step):
        for direction, amount in (("right", step[0]), ("down", step[1])):
            if amount:
                self.compositor_command("swaymsg", f"[id={int(window)}]", "move", direction, f"{amount}", "px")

    def requests_handled(self, window):
        """sway refuses a program's own moves at once: every request has had its outcome."""

    def minimize(self, window):
        raise unittest.SkipTest("sway has no minimizing: a window is hidden only by leaving its workspace")

    def visit_another_workspace(self, window):
        def shown():
            return json.loads(self.compositor_command("swaymsg", "-r", "-t", "get_outputs"))[0]["current_workspace"]

        home = shown()
        for workspace in ("away" if home != "away" else "home", home):
            self.compositor_command("swaymsg", "workspace", workspace)
            wait_until(lambda: shown() == workspace or NotYet(shown()), 10, f"sway to show workspace {workspace}")


class Labwc(WaylandCompositor):
    """labwc, a stacking compositor on wlroots, Raspberry Pi OS's desktop: it opens a window at
    the middle of the output, title bar and all, and then carries out the program's own moves of
    it anywhere, even mostly off the output. It tells X programs nothing of its workspaces; they
    are switched with its keys, pressed on a virtual keyboard (wtype). Packaged from Debian 13 on."""

    name = "labwc"
    moves = Moves.ANYWHERE
    test_name = "Labwc"
    # wtype presses labwc's own keys; xkbcomp gives the X server its keyboard's map back
    packages = ("labwc", "xwayland", "wtype", "x11-xkb-utils")
    debian_from = 13
    places_new_windows = True
    env_added = WLROOTS_HEADLESS
    # labwc's keys, in its and wtype's names: the Super key with F1 shows workspace 1, with F2, 2.
    WORKSPACE_KEYS = {1: "F1", 2: "F2"}

    def command(self, reporter):
        if shutil.which("labwc") is None:
            raise unittest.SkipTest("labwc is not installed: Debian has it from Debian 13 on")
        config = os.path.join(self.folder, "labwc")
        os.mkdir(config)
        keys = "".join(f'<keybind key="W-{key}"><action name="GoToDesktop" to="{number}"/></keybind>'
                       for number, key in self.WORKSPACE_KEYS.items())
        with open(os.path.join(config, "rc.xml"), "w") as out:
            out.write(f'<?xml version="1.0"?>\n<labwc_config><desktops number="{len(self.WORKSPACE_KEYS)}"/>'
                      f"<keyboard>{keys}</keyboard></labwc_config>\n")
        return ["labwc", "--config-dir", config, "--startup", f"sh -c '{reporter}'"]

    def wait_for_window_manager(self):
        super().wait_for_window_manager()
        # The keyboard's map as the X server has it now: a virtual keyboard brings a map of its own
        # with only its keys in it, which labwc then hands on to the X server. F12 is not among
        # them, and a key missing from the map never reaches the toy as itself.
        self.keymap = os.path.join(self.folder, "keymap.xkb")
        self.x("xkbcomp", self.env["DISPLAY"], self.keymap)
        # A window of another program in the output's corner, which requests_handled moves.
        self.witness = self.start_other_window()
        self.witness_place = (0, 0)
        self._move_witness()

    def _move_witness(self):
        x, y = self.witness_place

        def arrived():
            now = self.geometry(self.witness)[:2]
            return now == self.witness_place or NotYet(f"at {now}")

        self.x("wmctrl", "-i", "-r", self.witness, "-e", f"{STATIC_GRAVITY},{x},{y},-1,-1")
        wait_until(arrived, 10, f"labwc to move another window to {self.witness_place}")

    def requests_handled(self, window):
        """labwc handles the X server's requests about windows in the order the server passed them
        on, and has no window state to toggle that an X program sees: so it is asked to move
        another window by a pixel. Once that shows, so has the outcome of every request made
        before, a program's own moves of its window among them."""
        self.witness_place = (0, 1 - self.witness_place[1])
        self._move_witness()

    def focus(self, window):
        self.x("xdotool", "windowactivate", "--sync", window)

    def focused(self, window):
        return "_NET_WM_STATE_FOCUSED" in self.x("xprop", "-id", window, "_NET_WM_STATE", check=False)

    def visit_another_workspace(self, window):
        """Shows labwc's second workspace and then the first again with its keys. labwc takes the
        keyboard from the windows it hides with their workspace and gives it back to the window
        it shows again: that tells each switch done."""
        for number, shown in ((2, False), (1, True)):
            self.compositor_command("wtype", "-M", "logo", "-k", self.WORKSPACE_KEYS[number], "-m", "logo")
            wait_until(lambda: self.focused(window) == shown or NotYet(f"focused: {not shown}"), 10,
                       f"labwc to show workspace {number}")
        self.x("xkbcomp", self.keymap, self.env["DISPLAY"])
