"""A private X desktop for end-to-end tests, and a private browser for the web build's.

Each test gets its own X server and, where asked, a window manager, and the real toy running in a
folder of its own. The X server is a virtual one (Xvfb, which picks a free display itself), or the
Xwayland of a headless Wayland compositor, as on the desktops people use today. Real key events go
in through the X server's test extension (xdotool); the window is read back with the usual X
tools, from the X server, never from the program. Every wait polls with a time limit, and
everything started is stopped again by its process id, also when a test fails.
"""

import base64
import grp
import io
import json
import math
import os
import pwd
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageChops

TRYUMEL = os.environ.get("TRYUMEL_BINARY", "build/tryumel")
TITLE = "Трюмель"
CLIENT_SIZE = (700, 300)
BLOCK_SIZE = 60
SCREEN_SIZE = (1600, 1000)

RAYWHITE = (245, 245, 245)
PALETTE = {
    "BROWN": (127, 106, 79), "SKYBLUE": (102, 191, 255), "YELLOW": (253, 249, 0),
    "RED": (230, 41, 55), "LIME": (0, 158, 47), "BEIGE": (211, 176, 131),
    "ORANGE": (255, 161, 0), "DARKBLUE": (0, 82, 172), "MAROON": (190, 33, 55),
    "GREEN": (0, 228, 48), "DARKGREEN": (0, 117, 44), "GRAY": (130, 130, 130),
    "BLUE": (0, 121, 241), "PINK": (255, 109, 194), "PURPLE": (200, 122, 255),
    "VIOLET": (135, 60, 190), "DARKPURPLE": (112, 31, 126), "DARKBROWN": (76, 63, 47),
    "DARKGRAY": (80, 80, 80), "GOLD": (255, 203, 0),
}

# Blocks 5 to 19 wear colours no other block wears, so each of these colours shows one block.
SINGLE_BLOCK_COLOURS = {colour: name for name, colour in list(PALETTE.items())[5:]}

# Each steering key and the way it moves the window: across, down.
STEERING_KEYS = {"Right": (1, 0), "d": (1, 0), "Left": (-1, 0), "a": (-1, 0),
                 "Up": (0, -1), "w": (0, -1), "Down": (0, 1), "s": (0, 1)}

REPRESS_GAP = 0.05   # s between releasing a key and pressing it again: past auto-repeat, and six frames

LIBRARY_LOG_LINE = re.compile(r"^(TRACE|DEBUG|INFO|WARNING|ERROR|FATAL): ")


def environment_without_display():
    """This process's environment with no display named, X11 or Wayland."""
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


class NotYet(str):
    """A probe's answer meaning "not yet", saying what it saw instead."""

    def __bool__(self):
        return False


def wait_until(probe, timeout, what, interval=0.02):
    """Polls probe() until it gives a true value, which it returns; fails with the last value seen."""
    deadline = time.monotonic() + timeout
    while True:
        seen = probe()
        if seen:
            return seen
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up after {timeout} s waiting for {what}; last seen: {seen!r}")
        time.sleep(interval)


def stop_process(process, grace=5, group=False):
    """Stops a process, or with `group` every process of the group it leads, by its process id."""
    def send(sig):
        try:
            os.killpg(process.pid, sig) if group else process.send_signal(sig)
        except ProcessLookupError:
            pass

    def ended():
        if not group:
            return process.poll() is not None
        process.poll()   # reaps the leader, whose id names the group
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            return True
        return False

    send(signal.SIGTERM)
    try:
        wait_until(ended, grace, "the process to end")
    except AssertionError:
        send(signal.SIGKILL)
    process.wait()


def as_user(user, args):
    """The command `args` run as `user` in its own group only, or as it stands when user is None."""
    if not user:
        return list(args)
    group = grp.getgrgid(pwd.getpwnam(user).pw_gid).gr_name
    return ["setpriv", f"--reuid={user}", f"--regid={group}", "--clear-groups", *args]


# The desktops a test can ask for. "openbox" and "mutter-x11" are X11 window managers on Xvfb; the
# others are headless Wayland compositors, each with its own Xwayland, in which the toy runs.
WAYLAND_COMPOSITORS = ("mutter", "kwin", "sway")
X11_WINDOW_MANAGERS = ("openbox", "mutter-x11")
COMPOSITOR_SIZE = (1280, 800)
UNPRIVILEGED_USER = "nobody"   # sway refuses to run as root


class Started:
    """What a test starts, as a context manager: start() on entering, close() on leaving, and
    close() as well when start() fails half-way, so that nothing it started is left running.
    The processes started through _spawn() are stopped, the last first, by _stop_processes()."""

    def __init__(self):
        self.processes = []   # (process, whether its whole process group is stopped with it)

    def _spawn(self, args, group=False, **options):
        process = subprocess.Popen(args, start_new_session=group, **options)
        self.processes.append((process, group))
        return process

    def _stop_processes(self):
        for process, group in reversed(self.processes):
            if process.stdin:
                process.stdin.close()   # a program that reads its commands ends at their end
            stop_process(process, group=group)
        self.processes.clear()

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()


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

    def start(self):
        if self.window_manager in WAYLAND_COMPOSITORS:
            self._start_compositor()
        else:
            self._start_server()
        if self.window_manager in X11_WINDOW_MANAGERS:
            self._start_window_manager()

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
            self._spawn(command, group=True, stdout=log, stderr=subprocess.STDOUT)
        self.wait_for_window_manager()

    def wait_for_window_manager(self):
        wait_until(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                   30, f"the window manager to take over the screen; its log:\n{self.log('wm.log')[-2000:]}")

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
        env = {**self.env, "XDG_RUNTIME_DIR": runtime}
        command = ["dbus-run-session", "--"]

        if self.window_manager == "mutter":
            command += ["mutter", "--headless", "--wayland", "--virtual-monitor", f"{width}x{height}",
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
        """Has the desktop itself move a window by `offset`, in steps, as a drag would."""
        step = (offset[0] // steps, offset[1] // steps)
        for _ in range(steps):
            self._move_window_once(window, step)

    def _move_window_once(self, window, offset):
        if self.window_manager == "sway":
            for direction, amount in (("right", offset[0]), ("down", offset[1])):
                if amount:
                    self.compositor_command("swaymsg", f"[id={int(window)}]", "move", direction, f"{amount}", "px")
            return
        # Any EWMH window manager moves a window at a pager's request. The request places the
        # frame, so it is made from where the frame is.
        x, y, _, _ = self.geometry(window)
        left, _, top, _ = self.frame_extents(window)
        self.x("wmctrl", "-i", "-r", window, "-e", f"0,{x - left + offset[0]},{y - top + offset[1]},-1,-1")

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager put around a window."""
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)",
                          self.x("xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False))
        return tuple(int(n) for n in found.groups()) if found else (0, 0, 0, 0)

    def x(self, *args, check=True):
        """Runs an X tool against this desktop and returns what it printed."""
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed ({result.returncode}): {result.stderr.strip()}")
        return result.stdout

    def start_toy(self, **options):
        return Toy(self, **options)

    def start_other_window(self):
        """Opens a small window of another program and returns its id."""
        other = self._spawn(["xmessage", "-center", "another program"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def shown():
            found = self.x("xdotool", "search", "--onlyvisible", "--pid", str(other.pid), check=False).split()
            if not found:
                # xmessage does not name its process on its window; look it up by its class
                found = self.x("xdotool", "search", "--onlyvisible", "--class", "Xmessage", check=False).split()
            return found[0] if found else None

        return wait_until(shown, 20, "the other program's window to show")

    def drag(self, start, offset, steps=15):
        """Drags with the mouse's first button from `start` by `offset`, in steps, as a hand would."""
        self.x("xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1")
        for _ in range(steps):
            self.x("xdotool", "mousemove_relative", "--", str(offset[0] // steps), str(offset[1] // steps))
        self.x("xdotool", "mouseup", "1")


class Browser(Started):
    """Debian's headless chromium showing a folder served on 127.0.0.1; use as a context manager.

    The folder is served by Python's own HTTP server on a free port, and the browser is driven by
    tests/web/browser.mjs through puppeteer-core; both are stopped by their process ids, the
    browser with its whole process group. Files the page offers for download land in `downloads`.
    """

    DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web", "browser.mjs")

    def __init__(self, site):
        super().__init__()
        self.site = site
        self.folder = tempfile.mkdtemp(prefix="tryumel-browser-")
        self.downloads = os.path.join(self.folder, "downloads")
        os.mkdir(self.downloads)

    def start(self):
        server = self._spawn([sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1",
                              "--directory", self.site, "0"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
        line = server.stdout.readline()
        port = re.search(r"port (\d+)", line)
        if not port:
            raise AssertionError(f"the HTTP server did not say where it listens: {line!r}")
        self.url = f"http://127.0.0.1:{port.group(1)}/"
        with open(os.path.join(self.folder, "driver.log"), "wb") as log:
            self.driver = self._spawn(["node", self.DRIVER, os.path.join(self.folder, "profile"), self.downloads],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                                      group=True)

    def close(self):
        answers = [process.stdout for process, _ in self.processes]
        self._stop_processes()
        for pipe in answers:
            pipe.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def call(self, method, *args, timeout=60):
        """Runs one of the driver's commands and returns its result."""
        self.driver.stdin.write(json.dumps({"method": method, "args": list(args)}) + "\n")
        self.driver.stdin.flush()
        ready, _, _ = select.select([self.driver.stdout], [], [], timeout)
        if not ready:
            raise AssertionError(f"the browser did not answer {method} within {timeout} s")
        line = self.driver.stdout.readline()
        if not line:
            with open(os.path.join(self.folder, "driver.log"), encoding="utf-8", errors="replace") as log:
                raise AssertionError(f"the browser's driver ended:\n{log.read()}")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError(f"{method}{tuple(args)} failed in the browser: {answer['error']}")
        return answer["result"]

    def evaluate(self, expression, timeout=60):
        return self.call("evaluate", expression, timeout=timeout)

    def screenshot(self, box):
        """The page's pixels in box (x, y, width, height) as an RGBA image."""
        x, y, width, height = box
        data = self.call("screenshot", {"x": x, "y": y, "width": width, "height": height})
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGBA")


class Toy:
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
        self.released = {}   # key -> when it was last released
        if windows_exe and installed:
            command = ["wine", windows_exe]
        elif windows_exe:
            shutil.copy(windows_exe, self.folder)
            command = ["wine", os.path.basename(windows_exe)]
        else:
            command = [os.path.abspath(program or TRYUMEL), *arguments]
        if not writable:
            if os.geteuid() == 0:
                command[0] = shutil.copy(command[0], self.folder)
                os.chmod(desktop.folder, 0o711)   # nobody may pass through to the copy, no more
                command = as_user(UNPRIVILEGED_USER, command)
            os.chmod(self.folder, 0o555)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.started = time.monotonic_ns()   # the clock the X watch of the benchmark stamps with
            self.process = desktop._spawn(command, cwd=self.folder, env={**desktop.env, **(env or {})},
                                          stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        # Wine's windows carry no process id of the launcher; the title is ours alone on this desktop.
        self.find_by_title = bool(windows_exe)
        self.window = wait_until(self._find_window, timeout, "the toy's window to show")

    def _find_window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the toy ended with status {self.process.returncode} before its window "
                                 f"showed; it printed:\n{self.output()}")
        search = ["--name", f"^{TITLE}$"] if self.find_by_title else ["--pid", str(self.process.pid)]
        found = self.desktop.x("xdotool", "search", "--onlyvisible", *search, check=False).split()
        return found[0] if found else None

    def output(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as out:
            return out.read()

    def client_geometry(self):
        """The client area's (x, y, width, height) on the desktop."""
        return self.desktop.geometry(self.window)

    def property(self, name):
        return self.desktop.x("xprop", "-id", self.window, name)

    def focus(self):
        if self.desktop.window_manager in X11_WINDOW_MANAGERS:
            self.desktop.x("xdotool", "windowactivate", "--sync", self.window)
        else:
            # No window manager to ask, or a compositor's: keys sent into its Xwayland go to the X
            # server's focus.
            self.desktop.x("xdotool", "windowfocus", "--sync", self.window)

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

    def settle(self, timeout=60):
        """Waits until two screenshots a second apart are nearly identical; returns the later one."""
        def settled():
            before = self.take_screenshot()
            time.sleep(1.0)   # the interval under test, not a wait for anything
            after = self.take_screenshot()
            share = changed_share(before, after)
            return after if share < 0.03 else NotYet(f"{share:.1%} of the pixels changed in a second")

        return wait_until(settled, timeout, "two screenshots a second apart to be nearly identical", interval=0)

    def title_bar_point(self, along=300):
        """A point on the window manager's title bar above the client area."""
        top = self.desktop.frame_extents(self.window)[2]
        if top < 4:
            raise AssertionError(f"the window has no title bar to drag: {self.property('_NET_FRAME_EXTENTS')}")
        x, y = self.position()
        return (x + along, y - top // 2)

    def position(self):
        """The client area's top-left corner on the desktop."""
        return self.client_geometry()[:2]

    def wait_still(self):
        """Waits until the window stops moving; returns where it came to rest."""
        last = [None]

        def still():
            now = self.position()
            seen, last[0] = last[0], now
            return now if now == seen else NotYet(f"moving: {seen} -> {now}")

        return wait_until(still, 20, "the window to stop moving", interval=0.1)

    def positions_during(self, seconds):
        """Every window position seen while watching it for `seconds`."""
        seen = set()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            seen.add(self.position())
        return seen

    def key_down(self, *keys):
        """Presses the keys together, as close to the same instant as the X server allows.

        A key released a moment ago is pressed again only after a few frames: the windowing
        library takes a release followed within 20 ms by a press of the same key for the
        keyboard's auto-repeat, not for a new press.
        """
        last_release = max((self.released.get(key, 0.0) for key in keys), default=0.0)
        time.sleep(max(0.0, last_release + REPRESS_GAP - time.monotonic()))
        self.desktop.x("xdotool", "keydown", "--delay", "0", *keys)

    def key_up(self, *keys):
        self.desktop.x("xdotool", "keyup", "--delay", "0", *keys)
        self.released.update((key, time.monotonic()) for key in keys)

    def hold_until(self, keys, arrived, what):
        """Holds the keys down until arrived(position) is true; returns where the window rests."""
        return self.hold_watching(keys, arrived, what)[0]

    def hold_watching(self, keys, arrived, what):
        """Holds the keys down until arrived(position) is true.

        Returns where the window comes to rest and every position seen from the press on.
        """
        seen = [self.position()]

        def probe():
            seen.append(self.position())
            return arrived(seen[-1]) or NotYet(f"at {seen[-1]}")

        self.key_down(*keys)
        try:
            wait_until(probe, 20, what, interval=0)
        finally:
            self.key_up(*keys)
        rest = self.wait_still()
        return rest, seen + [rest]

    def steps_while_held(self, key, distance=60):
        """Holds a steering key until the window has gone `distance` px its way.

        Returns the step (across, down) that every move seen is made of, and the positions seen.
        """
        sx, sy = STEERING_KEYS[key]
        start = self.position()
        _, seen = self.hold_watching(
            [key], lambda p: (p[0] - start[0]) * sx + (p[1] - start[1]) * sy >= distance, f"{key} to move the window")
        return steps_seen(start, seen), seen

    def request_close(self):
        """Asks the window manager to close the window, as its close button does."""
        self.desktop.x("wmctrl", "-i", "-c", self.window)

    def exit_status(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the toy was still running after {timeout} s") from None

    def alive(self):
        return self.process.poll() is None

    def memory_kib(self, field):
        """A memory figure of the running toy from the kernel, in KiB: "VmRSS" now, "VmHWM" at peak."""
        with open(f"/proc/{self.process.pid}/status") as status:
            found = re.search(rf"^{field}:\s+(\d+) kB", status.read(), re.M)
        if not found:
            raise AssertionError(f"the kernel reports no {field} for process {self.process.pid}")
        return int(found.group(1))


class PageWindow:
    """The toy's window on the web page a Browser shows, read and driven as Toy drives a desktop's.

    Positions are the canvas's place on the page; pictures are the canvas as the page shows it.
    """

    def __init__(self, browser):
        self.browser = browser
        browser.call("goto", browser.url)
        # A second of steps: by then the browser has compiled what it draws with and runs smoothly.
        wait_until(lambda: browser.evaluate("typeof Module == 'object' && !!Module.calledRun "
                                            "&& Module._TryumelStepsTaken() >= 120"), 60, "the toy's first second")

    def position(self):
        return tuple(self.browser.evaluate("[tryumelPage.canvasX(), tryumelPage.canvasY()]"))

    def steps_taken(self):
        return self.browser.evaluate("Module._TryumelStepsTaken()")

    def take_screenshot(self):
        return self.browser.screenshot((*self.position(), *CLIENT_SIZE))

    def focus(self):
        """The page has the keyboard already; nothing to do."""

    def key_down(self, *keys):
        for key in keys:
            self.browser.call("keyDown", key)

    def key_up(self, *keys):
        for key in keys:
            self.browser.call("keyUp", key)

    settle = Toy.settle
    wait_still = Toy.wait_still


def steps_seen(start, seen):
    """The largest whole step that every move seen from `start` is made of, across and down.

    Each window position read while a key is held lies some number of frames from the start; over
    many reads, the greatest common divisor of the offsets is the distance of one frame's step.
    """
    return tuple(math.gcd(*(position[axis] - start[axis] for position in seen)) for axis in (0, 1))


def assert_block_keeps_its_screen_place(test, toy, move, distance, drift=0.25):
    """Moves the settled window about `distance` px right with move(toy); checks a block stayed put.

    Blocks push each other along a whole row or column, so when the left wall sweeps into the crowd
    even a block far from it drifts a little: up to `drift` of the window's move. One that stayed
    with the window would have moved as far as the window did.
    """
    toy.focus()
    before = toy.settle()
    window_before = toy.wait_still()
    # The blocks whose full width shows, so that where they are on the screen is known to the
    # pixel, and far enough from the left wall that it does not reach them.
    candidates = [(colour, box) for colour, box in single_block_boxes(before).items()
                  if box[2] - box[0] == BLOCK_SIZE - 1 and box[0] >= distance + BLOCK_SIZE]
    test.assertTrue(candidates, f"no block to follow in {single_block_boxes(before)}")

    move(toy)
    window_after = toy.wait_still()
    toy.focus()
    after = toy.take_screenshot()

    moved = window_after[0] - window_before[0]
    test.assertGreaterEqual(moved, distance * 3 // 4, f"the window moved {window_before} -> {window_after}")
    # The one furthest from the left wall that still shows: blocks drawn later may now cover
    # another one whole.
    shown = single_block_boxes(after)
    followed = [(colour, box) for colour, box in sorted(candidates, key=lambda c: -c[1][0]) if colour in shown]
    test.assertTrue(followed, f"every block followed is hidden: {single_block_boxes(before)} -> {shown}, "
                              f"the window {window_before} -> {window_after}")
    colour, box = followed[0]
    on_screen_before = window_before[0] + box[0]
    found = shown[colour]
    # Other blocks may now hide one side of it; its left edge is where one of its sides says.
    lefts = (window_after[0] + found[0], window_after[0] + found[2] - BLOCK_SIZE + 1)
    on_screen_after = min(lefts, key=lambda left: abs(left - on_screen_before))
    test.assertLessEqual(abs(on_screen_after - on_screen_before), drift * moved,
                         f"block {colour} moved on the screen from x = {on_screen_before} to "
                         f"{on_screen_after} while the window moved by {moved}")


def block_shift(before, after):
    """How far the blocks moved between two pictures, (dx, dy) in px: the median over the blocks of
    a colour of their own. A shove of the window moves every block; a block that slips off another
    in a settled pile moves on its own, and the median passes it over."""
    boxes_before, boxes_after = single_block_boxes(before), single_block_boxes(after)
    shifts = []
    for colour in boxes_before.keys() & boxes_after.keys():
        (x0, y0, x1, y1), (u0, v0, u1, v1) = boxes_before[colour], boxes_after[colour]
        # Another block may have come to hide one side of it; the other side tells.
        shifts.append((min(u0 - x0, u1 - x1, key=abs), min(v0 - y0, v1 - y1, key=abs)))
    if not shifts:
        raise AssertionError(f"no block shows in both pictures: {boxes_before} -> {boxes_after}")
    return statistics.median(dx for dx, _ in shifts), statistics.median(dy for _, dy in shifts)


def changed_share(before, after):
    """The share of pixels that differ between two pictures of the same size."""
    difference = ImageChops.difference(before.convert("RGB"), after.convert("RGB")).convert("L")
    return 1.0 - difference.histogram()[0] / (difference.width * difference.height)


def single_block_boxes(image):
    """{colour: (x0, y0, x1, y1)}: where each single-block colour shows, inclusive bounds."""
    pixels = image.load()
    boxes = {}
    for y in range(image.height):
        for x in range(image.width):
            colour = pixels[x, y][:3]
            if colour in SINGLE_BLOCK_COLOURS:
                x0, y0, x1, y1 = boxes.get(colour, (x, y, x, y))
                boxes[colour] = (min(x0, x), min(y0, y), max(x1, x), max(y1, y))
    return boxes


def colours_in(image):
    """{(r, g, b): pixel count} of an RGBA image, with every pixel's alpha checked opaque."""
    counts = {}
    for count, (r, g, b, a) in image.getcolors(maxcolors=image.width * image.height):
        assert a == 255, f"pixel ({r}, {g}, {b}) has alpha {a}"
        counts[(r, g, b)] = counts.get((r, g, b), 0) + count
    return counts


class DesktopTestCase(unittest.TestCase):
    """Gives each test a desktop of its own, stopped with all it holds when the test ends."""

    window_manager = False

    def setUp(self):
        self.desktop = Desktop(self.window_manager).__enter__()
        self.addCleanup(self.desktop.close)
