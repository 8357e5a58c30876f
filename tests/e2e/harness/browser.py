"""The web build served on 127.0.0.1, shown in each of the three browser engines people browse
with: Debian's chromium (Blink), Firefox ESR (Gecko) and WebKitGTK (Safari's engine); and the toy's
window on that page, read and driven as toy.Toy drives a desktop's.

Each engine is a class of its own behind the interface of `Engine`: how its browser is set up and
what its driver cannot do. The drivers, in tests/web, are spoken to by `Browser`, one JSON command a
line. Uses processes, paths, window and desktops.
"""

import base64
import configparser
import fcntl
import io
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

from .desktops import BareX
from .paths import BUILD_DIR, in_repository
from .processes import NotYet, Started, stop_process, wait_until
from .window import SteeredWindow


class Site(Started):
    """A folder served by Python's own HTTP server on 127.0.0.1, on a free port, at `url`; use as a
    context manager. The server is stopped by its process id."""

    def __init__(self, folder):
        super().__init__()
        self.site = folder

    def start(self):
        server = self.spawn([sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1",
                              "--directory", self.site, "0"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True)
        line = server.stdout.readline()
        port = re.search(r"port (\d+)", line)
        if not port:
            raise AssertionError(f"the HTTP server did not say where it listens: {line!r}")
        self.url = f"http://127.0.0.1:{port.group(1)}/"
        self.server = server

    def stop_serving(self):
        """Stops the server by its process id: from then on nothing, the page's service worker
        included, can fetch anything from the site. (A browser's offline mode does not cut a
        service worker's own fetches.)"""
        stop_process(self.server)
        self.server.stdout.close()
        self.processes = [(process, group) for process, group in self.processes if process is not self.server]

    def close(self):
        answers = [process.stdout for process, _ in self.processes if process.stdout]
        self.stop_processes()
        for pipe in answers:
            pipe.close()


# What a driver may be unable to do, by the name a test asks for it with.
LAYOUT_COUNT = "count the page's layouts"
INSTALLABILITY = "ask why the browser would not install the page as an app"
PAGE_PROBLEMS = "see the page's errors and failed requests"
LANGUAGE_LIST = "prefer a list of languages"
OFFLINE_MODE = "take the browser offline"
TOUCH = "touch the page with a finger"
CANCELLED_TOUCH = "cancel a touch"
PEN = "draw a pen across the page"
PIXEL_RATIO = "change the display's pixel ratio under the page"


class Engine:
    """A browser engine, as the tests drive it: `name` says which, in messages; `driver` is its
    driver in tests/web; `cannot` says, for each check its driver cannot make, why; `partial` is
    the ending of the file the browser writes a download into until it is whole. A browser that
    `needs_display` is shown on an X server of its own.

    As a platform of the suite (platforms): `test_name` names the test cases made for it, `slots`
    is the share of the machine its tests run on (two slots a core), `labels` those its tests add,
    and `packages` the Debian packages of its browser and driver. Each browser draws the page with
    Mesa's WebGL in software, on threads that spin for work between frames: a core.
    """

    name = None
    driver = None
    cannot = {}
    partial = None
    needs_display = False
    test_name = None
    slots = 2
    labels = ()
    packages = ()

    @classmethod
    def can(cls, check):
        return check not in cls.cannot

    @classmethod
    def prepare(cls, browser, env):
        """Readies what the browser needs before it starts, in `browser.folder`, and sets `env`."""


class Chromium(Engine):
    name = "chromium"
    driver = "chromium.mjs"
    partial = ".crdownload"
    test_name = "Chromium"
    packages = ("chromium",)
    cannot = {
        PIXEL_RATIO: "chromium's emulated pixel ratio tells the page of no change: no resize, no media query's change",
    }

    @classmethod
    def prepare(cls, browser, env):
        # chromium keeps its singleton's socket in a folder of its own under TMPDIR, and leaves it
        # behind when stopped by a signal: here it goes with the rest of the browser's folder.
        env["TMPDIR"] = browser.folder


class Firefox(Engine):
    name = "Firefox"
    driver = "firefox.mjs"
    partial = ".part"
    needs_display = True   # headless, it offers no WebGL here
    test_name = "Firefox"
    packages = ("firefox-esr",)
    cannot = {
        LAYOUT_COUNT: "Firefox's driver speaks WebDriver BiDi, which counts no layouts",
        INSTALLABILITY: "Firefox installs no page as an app",
        CANCELLED_TOUCH: "WebDriver BiDi has no way to cancel a touch",
        PEN: "Firefox 153's WebDriver BiDi moves no pen",
    }

    @classmethod
    def prepare(cls, browser, env):
        shutil.copytree(firefox_profile(), browser.profile, symlinks=True)


class FirefoxFirstRun(Firefox):
    """Firefox setting a new profile up for the first time, for the other browsers to copy."""

    @classmethod
    def prepare(cls, browser, env):
        pass


class WebKit(Engine):
    name = "WebKitGTK"
    driver = "webkit.mjs"
    partial = ".wkdownload"
    needs_display = True
    test_name = "WebKit"
    # Its processes draw the page's frames in turn: on a core, 22 frames a second, with 0.7 of it
    # busy on average over its tests. Its driver drags a move a frame however slowly the page
    # draws, so that a slow page shoves the pile no harder than a fast one.
    packages = ("webkit2gtk-driver",)   # with the MiniBrowser it drives; Debian 13 names it webkitgtk-webdriver too
    cannot = {
        LAYOUT_COUNT: "WebKit's WebDriver counts no layouts",
        INSTALLABILITY: "WebKitGTK installs no page as an app",
        PAGE_PROBLEMS: "WebKit's WebDriver reports no page errors or failed requests",
        LANGUAGE_LIST: "WebKitGTK offers a page one language, its locale's",
        OFFLINE_MODE: "WebKit's WebDriver has no offline mode",
        TOUCH: "WebKit's WebDriver turns a touch into the mouse's events",
        CANCELLED_TOUCH: "WebKit's WebDriver turns a touch into the mouse's events",
        PEN: "WebKit's WebDriver has no pen",
        PIXEL_RATIO: "WebKit's WebDriver emulates no screen: the pixel ratio is the display's",
    }

    @classmethod
    def prepare(cls, browser, env):
        # The languages from the locale of the first, built beside the browser; downloads into
        # the folder the XDG user folders name.
        home = os.path.join(browser.folder, "home")
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w", encoding="utf-8") as dirs:
            dirs.write(f'XDG_DOWNLOAD_DIR="{browser.downloads}"\n')
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), LC_ALL="", LANGUAGE="",
                   LANG="C.UTF-8")
        if browser.languages:
            language = browser.languages.split(",")[0].replace("-", "_")
            name = language if "_" in language else {"en": "en_US"}.get(language, f"{language}_{language.upper()}")
            locales = os.path.join(browser.folder, "locales")
            os.mkdir(locales)
            built = subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(locales, f"{name}.UTF-8")],
                                   capture_output=True, text=True)
            if built.returncode > 1:   # 1: built, with warnings
                raise AssertionError(f"localedef failed for {name}: {built.stderr}")
            env.update(LOCPATH=locales, LANG=f"{name}.UTF-8")




def firefox_version():
    config = configparser.ConfigParser()
    config.read("/usr/lib/firefox-esr/application.ini")
    return config["App"]["Version"]


def firefox_profile():
    """A Firefox profile made once for the build and Firefox's version, for each browser to copy:
    Firefox takes 10 s or more to set a new one up, and 4 s to start on a copy."""
    folder = os.path.join(BUILD_DIR, "firefox-profile")
    os.makedirs(folder, exist_ok=True)
    made = os.path.join(folder, firefox_version())
    with open(os.path.join(folder, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)   # one test makes it; the others, started beside it, wait
        if not os.path.isdir(made):
            making = tempfile.mkdtemp(prefix="making-", dir=folder)
            with Browser(None, FirefoxFirstRun, profile=making) as browser:
                browser.evaluate("1")
            os.rename(making, made)
    return made


class BrowserScreen(BareX):
    """The X server a browser that needs one shows its window on, large enough for a tablet's view."""

    name = "a browser's X server"
    screen = (1600, 1400)

    def watch_frames(self):
        return None


class Browser(Site):
    """A browser of `engine` showing a folder served on 127.0.0.1; use as a context manager.

    The browser is driven by its engine's driver in tests/web, and stopped by its process id with
    its whole process group. Files the page offers for download land in `downloads`. `languages`
    are the ones the browser prefers, in order ("ru-RU,ru"); its own default where None. `screen`
    is the screen the page is shown on, as the driver's viewport command takes it; a laptop's
    window where None. With `webgl` False the browser offers the page no WebGL. With no site,
    nothing is served. `profile` is the browser's own folder, a new one where None.
    """

    def __init__(self, site, engine=Chromium, languages=None, screen=None, webgl=True, profile=None):
        super().__init__(site)
        self.engine = engine
        self.languages = languages
        self.screen = screen
        self.webgl = webgl
        self.folder = tempfile.mkdtemp(prefix="tryumel-browser-")
        self.downloads = os.path.join(self.folder, "downloads")
        os.mkdir(self.downloads)
        self.profile = profile or os.path.join(self.folder, "profile")
        self.display = None

    def start(self):
        if self.site:
            super().start()
        env = dict(os.environ)
        if self.engine.needs_display:
            self.display = BrowserScreen().__enter__()
            env["DISPLAY"] = self.display.env["DISPLAY"]
        self.engine.prepare(self, env)
        options = {"profile": self.profile, "downloads": self.downloads, "languages": self.languages,
                   "screen": self.screen, "webgl": self.webgl}
        with open(os.path.join(self.folder, "driver.log"), "wb") as log:
            self.driver = self.spawn(["node", in_repository("tests", "web", self.engine.driver), json.dumps(options)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                                      group=True, env=env)

    def close(self):
        super().close()
        if self.display:
            self.display.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def call(self, method, *args, timeout=60):
        """Runs one of the driver's commands and returns its result."""
        self.driver.stdin.write(json.dumps({"method": method, "args": list(args)}) + "\n")
        self.driver.stdin.flush()
        ready, _, _ = select.select([self.driver.stdout], [], [], timeout)
        if not ready:
            raise AssertionError(f"{self.engine.name} did not answer {method} within {timeout} s")
        line = self.driver.stdout.readline()
        if not line:
            with open(os.path.join(self.folder, "driver.log"), encoding="utf-8", errors="replace") as log:
                raise AssertionError(f"{self.engine.name}'s driver ended:\n{log.read()}")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError(f"{method}{tuple(args)} failed in {self.engine.name}: {answer['error']}")
        return answer["result"]

    def problems(self):
        """The page's errors, failed requests and error responses so far, in order; None where the
        engine's driver cannot see them."""
        return self.call("problems") if self.engine.can(PAGE_PROBLEMS) else None

    def wait_downloaded(self, name, timeout=20):
        """Waits until the file the page offered as `name` is downloaded whole; returns its path.

        A browser may put an empty file of the final name in place as the download starts, and then
        write into another beside it, NAME and the engine's ending, which it renames over the first
        once done. (Firefox makes the one beside a moment after the empty one.)
        """
        path = os.path.join(self.downloads, name)

        def whole():
            if not os.path.exists(path):
                return NotYet(f"not there: {os.listdir(self.downloads)}")
            if os.path.exists(path + self.engine.partial) or not os.path.getsize(path):
                return NotYet("still being written")
            return True

        wait_until(whole, timeout, f"{name} to be downloaded")
        return path

    def evaluate(self, expression, timeout=60):
        return self.call("evaluate", expression, timeout=timeout)

    def screenshot(self, box):
        """The screen's pixels in box (x, y, width, height), given in CSS px, as an RGBA image."""
        x, y, width, height = box
        data = self.call("screenshot", {"x": x, "y": y, "width": width, "height": height})
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGBA")


# The canvas as a PNG data URL, read once the toy's next frame is drawn: in an animation frame
# callback asked for now, which the browser runs after the toy's, asked for in its last frame.
# (The main loop's own hook will not do: emscripten 3.1.69, Debian 13's, reads Module.postMainLoop
# once, as the loop starts, and never calls one set later.)
FRAME = """new Promise((resolve) => requestAnimationFrame(() => resolve(Module.canvas.toDataURL("image/png"))))"""


class PageWindow(SteeredWindow):
    """The toy's window on the web page a Browser shows, read and driven as Toy drives a desktop's.

    The page is opened at `path` below the served folder. Positions are the canvas's place on the
    page's desktop, in its pixels; pictures are the toy's frames.
    """

    def __init__(self, browser, path=""):
        self.browser = browser
        self.address = browser.url + path
        browser.call("goto", self.address)
        self.wait_running()

    def wait_running(self):
        """Waits for the toy's first second of steps: by then the browser has compiled what it
        draws with and runs smoothly."""
        wait_until(lambda: self.browser.evaluate("typeof Module == 'object' && !!Module.calledRun "
                                                 "&& Module._TryumelStepsTaken() >= 120"), 60, "the toy's first second")

    def wait_kept_for_offline(self):
        """Waits until the page's service worker has kept its files and taken charge of its folder."""
        def state():
            found = self.browser.evaluate("navigator.serviceWorker.getRegistration()"
                                          ".then((found) => found && found.active && found.active.state)")
            return found == "activated" or NotYet(f"the service worker is {found or 'not there'}")

        wait_until(state, 30, "the page's files to be kept for playing offline")

    def reopen_offline(self):
        """Opens the page again with the network off and its site gone, once its files have been kept."""
        self.wait_kept_for_offline()
        self.browser.stop_serving()
        if self.browser.engine.can(OFFLINE_MODE):
            self.browser.call("offline", True)
        self.browser.call("reload")
        self.wait_running()

    def open_offline_at(self, query):
        """Opens the page, offline already, at its address with `query` added, as a launcher or a
        shared link opens it ("?source=pwa")."""
        self.browser.call("goto", self.address + query)
        self.wait_running()

    def kept_for_offline(self):
        """What the page's origin keeps in its caches: {cache's name: [the URLs it holds]}."""
        return self.browser.evaluate("""(async () => {
            const kept = {};
            for (const name of await caches.keys())
                kept[name] = (await (await caches.open(name)).keys()).map((request) => request.url).sort();
            return kept;
        })()""")

    def position(self):
        return tuple(self.browser.evaluate("[tryumelPage.canvasX(), tryumelPage.canvasY()]"))

    def steps_taken(self):
        return self.browser.evaluate("Module._TryumelStepsTaken()")

    def canvas_box(self):
        """Where the canvas shows on the screen: (x, y, width, height) in CSS px."""
        return tuple(self.browser.evaluate("(() => { const box = Module.canvas.getBoundingClientRect(); "
                                           "return [box.x, box.y, box.width, box.height]; })()"))

    def take_screenshot(self):
        """The frame the toy has just drawn, in its own 700 x 300 pixels, however the page scales
        it on the screen: read from the canvas straight after the toy's frame, before the browser
        shows it and lets the canvas go."""
        data = self.browser.evaluate(FRAME)
        return Image.open(io.BytesIO(base64.b64decode(data.split(",", 1)[1]))).convert("RGBA")

    def focus(self):
        """The page has the keyboard already; nothing to do."""

    def key_down(self, *keys):
        for key in keys:
            self.browser.call("keyDown", key)

    def key_up(self, *keys):
        for key in keys:
            self.browser.call("keyUp", key)
