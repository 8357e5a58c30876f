"""Debian's headless chromium showing the web build, served on 127.0.0.1, and the toy's window on
that page, read and driven as toy.Toy drives a desktop's.

The browser is driven by tests/web/browser.mjs through puppeteer-core, one JSON command a line.
Uses processes and toy.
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

from .processes import Started, wait_until
from .toy import CLIENT_SIZE, Toy


class Browser(Started):
    """Debian's headless chromium showing a folder served on 127.0.0.1; use as a context manager.

    The folder is served by Python's own HTTP server on a free port, and the browser is driven by
    tests/web/browser.mjs through puppeteer-core; both are stopped by their process ids, the
    browser with its whole process group. Files the page offers for download land in `downloads`.
    """

    DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "browser.mjs")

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
    hold_until = Toy.hold_until
    hold_watching = Toy.hold_watching
