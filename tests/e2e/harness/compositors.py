"""Headless Wayland compositors, each a desktop of its own, with the Xwayland the toy runs in:
GNOME's mutter, KDE's KWin and sway.

A compositor starts one program of ours with its own environment; that program writes the X
display (and the key to it) that the compositor chose, and the desktop takes it from there. Uses
processes and desktops.
"""

import json
import os
import pwd
import shutil
import subprocess
import unittest

from .desktops import MUTTER_ENV, Desktop
from .processes import UNPRIVILEGED_USER, NotYet, as_user, wait_until

COMPOSITOR_SIZE = (1280, 800)
# The refresh of mutter's virtual monitor. At its 60 Hz mutter redraws the whole screen with the
# software renderer after each frame of the toy, which on a test's share of one and a half cores
# keeps it busy all along, and it gets to the X server's requests only between redraws: measured
# there, a switch back to the toy's workspace took 1.1 s on two idle cores and 2.2 s (up to 3.3)
# with half of one busy, against 0.14 s on sixteen; at 30 Hz, 1.1 s (up to 1.4) on the busy share.
# A desktop that draws on a graphics card is done with a redraw in a sliver of its frame.
MUTTER_REFRESH = 30     # Hz


class WaylandCompositor(Desktop):
    """A headless Wayland compositor of the desktop's own, and its Xwayland as the X server.

    Each compositor says how it is started (`command`), in which environment (`env_added`) and as
    which user (`user`, None for this process's own).
    """

    env_added = {}
    user = None
    log_name = "compositor.log"

    def start_display(self):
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
        self.env["DISPLAY"] = chosen["DISPLAY"]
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

    @staticmethod
    def staying(reporter):
        """`reporter`, and then a wait until it is stopped: mutter and KWin end when the program
        they started ends."""
        return f"{reporter} && exec sleep infinity"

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
    moves = "clamped"
    env_added = MUTTER_ENV

    def command(self, reporter):
        width, height = COMPOSITOR_SIZE
        return ["dbus-run-session", "--", "mutter", "--headless", "--wayland",
                "--virtual-monitor", f"{width}x{height}@{MUTTER_REFRESH}", "--", "sh", "-c", self.staying(reporter)]


class Kwin(WaylandCompositor):
    """KDE's KWin, as Plasma on Wayland runs it."""

    name = "KWin"
    moves = "clamped"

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
    moves = "refused"
    env_added = {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}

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
