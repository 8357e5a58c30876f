"""The web build served on 127.0.0.1, Debian's headless chromium showing it, and the toy's window
on that page, read and driven as toy.Toy drives a desktop's.

The browser is driven by tests/web/browser.mjs through puppeteer-core, one JSON command a line.
Uses processes and window.
"""

import base64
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

from .paths import BROWSER_DRIVER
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


class Browser(Site):
    """Debian's headless chromium showing a folder served on 127.0.0.1; use as a context manager.

    The browser is driven by tests/web/browser.mjs through puppeteer-core, and stopped by its
    process id with its whole process group. Files the page offers for download land in
    `downloads`. `languages` are the ones the browser prefers, in order ("ru-RU,ru"); its own
    default where None. `switches` are chromium's own, added to its command line.
    """

    def __init__(self, site, languages=None, switches=()):
        super().__init__(site)
        self.languages = languages
        self.switches = list(switches)
        self.folder = tempfile.mkdtemp(prefix="tryumel-browser-")
        self.downloads = os.path.join(self.folder, "downloads")
        os.mkdir(self.downloads)

    def start(self):
        super().start()
        # chromium keeps its singleton's socket in a folder of its own under TMPDIR, and leaves it
        # behind when stopped by a signal: here it goes with the rest of the browser's folder.
        with open(os.path.join(self.folder, "driver.log"), "wb") as log:
            self.driver = self.spawn(["node", BROWSER_DRIVER, os.path.join(self.folder, "profile"), self.downloads,
                                       self.languages or "", *self.switches],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                                      group=True, env={**os.environ, "TMPDIR": self.folder})

    def close(self):
        super().close()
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

    def wait_downloaded(self, name, timeout=20):
        """Waits until the file the page offered as `name` is downloaded whole; returns its path.

        chromium puts a file of the final name in place as the download starts and writes into
        NAME.crdownload beside it, which it renames over the first once done.
        """
        path = os.path.join(self.downloads, name)

        def whole():
            if not os.path.exists(path):
                return NotYet("not there")
            return not os.path.exists(path + ".crdownload") or NotYet("still being written")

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

    `screen` is the screen the page is shown on, as the driver's viewport command takes it; the
    page is opened at `path` below the served folder. Positions are the canvas's place on the
    page's desktop, in its pixels; pictures are the toy's frames.
    """

    def __init__(self, browser, screen=None, path=""):
        self.browser = browser
        if screen:
            browser.call("viewport", screen)
        browser.call("goto", browser.url + path)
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
        self.browser.call("offline", True)
        self.browser.call("reload")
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
