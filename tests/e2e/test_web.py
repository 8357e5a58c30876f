"""The web build in the three engines people browse with, chromium, Firefox and WebKitGTK: the page
is the desktop and the canvas the window. Each test is written once and run in each engine, in a
test case of its own for each (at the end); a check an engine's driver cannot make is reported
skipped there, with the reason."""

import os
import shutil
import tempfile
import time
import unittest

from PIL import Image

from harness.assertions import assert_background_and_blocks_only, assert_block_keeps_its_screen_place
from harness.browser import (CANCELLED_TOUCH, INSTALLABILITY, LANGUAGE_LIST, LAYOUT_COUNT, PEN, PIXEL_RATIO, TOUCH,
                             Browser, PageWindow)
from harness.paths import WEB_SITE as SITE
from harness.platforms import ENGINES, test_cases
from harness.processes import wait_until
from harness.source import CLIENT_SIZE, STEER_STEP, TARGET_FPS, TITLE

HELD_STEPS = 36   # steps a steering key is held for: 0.3 s
LAYOUTS_WHILE_STEERING = 5   # the page lays itself out again while a key is held: at most a handful

# Screens people browse on, as the browser emulates them, in CSS px.
SCREENS = {
    "phone upright": {"width": 390, "height": 844, "deviceScaleFactor": 3, "isMobile": True, "hasTouch": True},
    "phone sideways": {"width": 844, "height": 390, "deviceScaleFactor": 3, "isMobile": True, "hasTouch": True},
    "tablet": {"width": 820, "height": 1180, "deviceScaleFactor": 2, "isMobile": True, "hasTouch": True},
    "laptop": {"width": 1440, "height": 900, "deviceScaleFactor": 2, "isMobile": False, "hasTouch": False},
    "wide and short": {"width": 1440, "height": 320, "deviceScaleFactor": 1, "isMobile": False, "hasTouch": False},
}

# Records, once a displayed frame, the steps taken and where the window is, until told to stop.
RECORD = """(() => {
    window.tryumelRecord = [];
    window.tryumelRecording = true;
    (function record() {
        tryumelRecord.push([Module._TryumelStepsTaken(), tryumelPage.canvasX(), tryumelPage.canvasY()]);
        if (tryumelRecording) requestAnimationFrame(record);
    })();
})()"""

# Records [the page's clock in ms, the steps taken] once a displayed frame, over three seconds.
# The clock is read as the toy reads it, while the frame's callbacks run, the toy's among them: the
# time a frame is stamped with can lie tens of milliseconds before that on a busy machine, enough
# to put a pause on the wrong side of the catch-up limit.
FRAMES = """new Promise((resolve) => {
    const frames = [], start = performance.now();
    requestAnimationFrame(function count(now) {
        frames.push([performance.now(), Module._TryumelStepsTaken()]);
        if (now - start < 3000) return requestAnimationFrame(count);
        resolve(frames);
    });
})"""
# What WHAT gives after the toy's next two frames.
AFTER_TWO_FRAMES = """new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(WHAT))))"""
CATCH_UP_LIMIT = 0.25   # s: after a longer pause between frames the toy takes one step, not the time missed
# s: the toy reads its clock in its own frame callback, up to this long before or after the page's
# count reads it in another; a pause this close to the limit may fall on either side of it for the toy
CLOCK_READS_APART = 0.05


# What the page says, and where its window is, as a reader sees it.
PAGE_TEXTS = """(() => {
    const box = (selector) => { const r = document.querySelector(selector).getBoundingClientRect();
                                return [r.x, r.y, r.width, r.height]; };
    const help = document.querySelector(".help:not([hidden])");
    return { lang: document.documentElement.lang, button: document.getElementById("picture").innerText,
             help: help.innerText, touch: help.querySelector(".touch").textContent,
             helps: document.querySelectorAll(".help:not([hidden])").length,
             window: box("#window"), title: box("#title"), button_box: box("#picture"),
             place: [tryumelPage.canvasX(), tryumelPage.canvasY()] };
})()"""


class InAnEngine:
    """A group of tests of the page, each browser of them of one engine, `engine`: mixed into a
    test case for each engine of the table (harness.platforms)."""

    test_case = unittest.TestCase
    platform_attribute = "engine"
    engine = None

    def open_browser(self, site=SITE, **options):
        """A browser of the case's engine showing `site`; a context manager (harness.browser.Browser)."""
        if site == SITE and not os.path.exists(os.path.join(SITE, "index.html")):
            raise AssertionError(f"{SITE}/index.html is missing: build it with scripts/build-web")
        return Browser(site, self.engine, **options)

    def copy_of_the_site(self, prefix, folder=""):
        """A copy of the site, in `folder` of a new folder of the test's own; returns the new folder."""
        if not os.path.exists(os.path.join(SITE, "index.html")):
            raise AssertionError(f"{SITE}/index.html is missing: build it with scripts/build-web")
        served = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, served, ignore_errors=True)
        shutil.copytree(SITE, os.path.join(served, folder), ignore=shutil.ignore_patterns(".*"), dirs_exist_ok=True)
        return served

    def cannot(self, check):
        """Whether the engine's driver cannot make `check`; where it cannot, the check is reported
        skipped, with the reason."""
        if self.engine.can(check):
            return False
        with self.subTest(check):
            self.skipTest(f"{self.engine.name}: {self.engine.cannot[check]}")
        return True

    def assert_no_problems(self, browser, besides=()):
        """Checks that the page has had no errors or failed requests, but those `besides`, where the
        engine's driver sees them."""
        problems = browser.problems()
        if problems is not None:
            self.assertEqual([], [problem for problem in problems if problem not in besides],
                             "page errors or failed requests")


class PageLanguage(InAnEngine):
    """The page speaks the first of Russian and English that the browser prefers, and English to a
    browser that prefers neither; nothing else of the page changes with it."""

    def test_russian_or_english_by_the_browsers_languages_and_the_window_the_same(self):
        cases = {
            "ru-RU,ru,en-US,en": ("ru", "Сохранить снимок", "двигают окно по странице", "Окно можно двигать по странице пальцем"),
            "en-GB,en,ru": ("en", "Save picture", "move the window across the page", "A finger dragging the window"),
            "de-DE,de,fr": ("en", "Save picture", "move the window across the page", "A finger dragging the window"),
            # the first of the two that the browser names, wherever it names it, by its primary subtag
            "de-DE,de,ru": ("ru", "Сохранить снимок", "двигают окно по странице", "Окно можно двигать по странице пальцем"),
            "ru-RU,en-US": ("ru", "Сохранить снимок", "двигают окно по странице", "Окно можно двигать по странице пальцем"),
        }
        windows = {}
        for languages, (lang, button, keys, touch) in cases.items():
            first = languages.split(",")[0].split("-")[0]
            if first not in ("ru", "en") and lang != "en" and self.cannot(LANGUAGE_LIST):
                continue   # decided by a later language than the first
            with self.subTest(languages=languages), self.open_browser(languages=languages) as browser:
                window = PageWindow(browser)
                start = window.steps_taken()
                page = browser.evaluate(PAGE_TEXTS)

                self.assertEqual((lang, button, 1), (page["lang"], page["button"], page["helps"]))
                self.assertIn(keys, page["help"])
                self.assertIn(touch, page["touch"])
                self.assertIn(button, page["help"], "the help names the button as it reads")
                x, y, width, _ = page["title"]
                bx, by, bwidth, bheight = page["button_box"]
                self.assertTrue(x <= bx and bx + bwidth <= x + width and y <= by, f"{page['button_box']} in {page['title']}")
                wait_until(lambda: window.steps_taken() - start >= 60, 10, "the toy to go on stepping")
                windows[languages] = (page["window"], page["place"])
                self.assert_no_problems(browser)
        self.assertEqual(1, len(set(map(str, windows.values()))), f"the window differs with the language: {windows}")


# What the window shows where the browser gives no WebGL, and what else of the page is offered.
NO_GRAPHICS = """(() => {
    const told = document.getElementById("no-graphics");
    const shown = (id) => document.getElementById(id).getClientRects().length > 0;
    return { told: shown("no-graphics"), text: told.innerText, canvas: shown("canvas"), button: shown("picture"),
             helps: document.querySelectorAll(".help:not([hidden])").length,
             window: ((box) => [box.width, box.height])(document.getElementById("window").getBoundingClientRect()) };
})()"""


class NoWebGL(InAnEngine):
    """A browser that gives the page no WebGL (turned off, or blocked for the machine's graphics)."""

    def test_the_window_says_in_the_pages_language_that_webgl_is_needed_and_offers_no_picture(self):
        cases = {
            "en-US,en": ["This page needs WebGL", "turned off in the browser's settings"],
            "ru-RU,ru": ["этой странице нужен WebGL", "выключен в настройках браузера"],
        }
        for languages, said in cases.items():
            with self.subTest(languages=languages), self.open_browser(languages=languages, webgl=False) as browser:
                browser.call("goto", browser.url)
                wait_until(lambda: browser.evaluate(NO_GRAPHICS)["told"], 60, "the window to say why the toy cannot open")
                page = browser.evaluate(NO_GRAPHICS)

                for words in said:
                    self.assertIn(words, page["text"])
                self.assertEqual((False, False, 0), (page["canvas"], page["button"], page["helps"]),
                                 "the canvas, the Save button or the help still offered")
                self.assertEqual([702, 330], page["window"], "the window is not the size it plays at")
                self.assert_no_problems(browser)


class WebPage(InAnEngine):

    def setUp(self):
        self.browser = self.open_browser().__enter__()
        self.addCleanup(self.browser.close)
        self.window = PageWindow(self.browser)

    def tearDown(self):
        self.assert_no_problems(self.browser)

    def record(self, action):
        """[(steps taken, x, y)] once a displayed frame while action() runs, and a moment after."""
        self.browser.evaluate(RECORD)
        action()
        time.sleep(0.1)   # frames after the last key event, not a wait for anything
        self.browser.evaluate("tryumelRecording = false")
        return [tuple(entry) for entry in self.browser.evaluate("tryumelRecord")]

    def test_title_canvas_favicon_and_a_first_picture_of_blocks_on_raywhite(self):
        page = self.browser.evaluate("[document.title, document.querySelector('#title h1').textContent, "
                                     "Module.canvas.id, Module.canvas.width, Module.canvas.height, "
                                     "document.querySelector('link[rel=icon]').href]")
        picture = self.window.take_screenshot()

        self.assertEqual([TITLE, TITLE, "canvas", *CLIENT_SIZE], page[:5])
        self.assertTrue(page[5].endswith("/favicon.png"))
        assert_background_and_blocks_only(self, picture)

    def test_takes_120_steps_a_second_whatever_the_browser_draws_at(self):
        frames = self.browser.evaluate(FRAMES, timeout=30)

        # A busy machine may hold a frame back longer than the toy catches up for; the time the toy
        # lets go then is left out of the count, and so is a pause that may have been that long by
        # the toy's own clock.
        kept = [((t1 - t0) / 1000, s1 - s0) for (t0, s0), (t1, s1) in zip(frames, frames[1:])
                if (t1 - t0) / 1000 <= CATCH_UP_LIMIT - CLOCK_READS_APART]
        seconds, steps = sum(gap for gap, _ in kept), sum(taken for _, taken in kept)
        self.assertGreater(seconds, 2, f"the browser drew too seldom to judge by: {frames}")
        self.assertAlmostEqual(TARGET_FPS, steps / seconds, delta=TARGET_FPS / 20,
                               msg=f"{steps} steps in {seconds:.2f} s, at {len(frames) / 3:.1f} frames a second")

    def test_the_toy_draws_once_a_displayed_frame_taking_the_steps_its_time_calls_for(self):
        # The toy asks the page for a picture request once a frame: counted beside the display's
        # frames over two seconds. A toy that drew from a timer of its own at 120 Hz would draw
        # twice a displayed frame at 60 Hz, and one frame in two would never be seen.
        counts = self.browser.evaluate("""new Promise((resolve) => {
            const asked = tryumelPage.takePictureRequest, toy = [];
            tryumelPage.takePictureRequest = () => { toy.push(Module._TryumelStepsTaken()); return asked(); };
            let displayed = 0;
            const start = performance.now();
            requestAnimationFrame(function count(now) {
                displayed++;
                if (now - start < 2000) return requestAnimationFrame(count);
                tryumelPage.takePictureRequest = asked;
                resolve({ displayed, toy });
            });
        })""", timeout=30)
        displayed, toy = counts["displayed"], counts["toy"]
        steps = [later - earlier for earlier, later in zip(toy, toy[1:])]

        self.assertLessEqual(abs(len(toy) - displayed), 2,
                             f"{len(toy)} frames of the toy in {displayed} displayed, taking {steps} steps")

    def test_each_steering_key_moves_the_window_by_its_exact_step_every_step(self):
        across, down = STEER_STEP
        keys = {"ArrowRight": (across, 0), "a": (-across, 0), "ArrowUp": (0, -down), "s": (0, down)}
        counted = not self.cannot(LAYOUT_COUNT)
        for key, step in keys.items():
            with self.subTest(key=key):
                def hold():
                    place = self.window.position()
                    self.window.key_down(key)
                    try:
                        # Counted from the first move: a busy browser may take a while to see the key.
                        wait_until(lambda: self.window.position() != place, 10, f"{key} to move the window")
                        start = self.window.steps_taken()
                        wait_until(lambda: self.window.steps_taken() - start >= HELD_STEPS, 10, f"{key} to be held")
                    finally:
                        self.window.key_up(key)

                layouts = self.browser.call("metrics")["LayoutCount"] if counted else 0
                record = self.record(hold)
                layouts = self.browser.call("metrics")["LayoutCount"] - layouts if counted else 0

                moving = [i for i in range(1, len(record)) if record[i][1:] != record[i - 1][1:]]
                self.assertTrue(moving, f"{key} did not move the window")
                held = record[moving[0]:moving[-1] + 1]
                self.assertGreaterEqual(held[-1][0] - held[0][0], 20, f"too few steps seen while {key} was held")
                for (steps0, x0, y0), (steps1, x1, y1) in zip(held, held[1:]):
                    self.assertEqual((step[0] * (steps1 - steps0), step[1] * (steps1 - steps0)), (x1 - x0, y1 - y0),
                                     f"{key}: {steps1 - steps0} steps moved the window from {(x0, y0)} to {(x1, y1)}")
                # The key goes down between frames, so the first move may be fewer steps than the
                # frame took, but whole ones. (A frame at 60 Hz takes two steps, so the places read
                # once a frame are all an even number of steps apart: only the step counter tells
                # a step of 3 px from one of 6.)
                (steps0, x0, y0), (steps1, x1, y1) = record[moving[0] - 1], record[moving[0]]
                self.assertIn((x1 - x0, y1 - y0), [(step[0] * k, step[1] * k) for k in range(1, steps1 - steps0 + 1)],
                              f"{key}: the first move, in {steps1 - steps0} steps, went from {(x0, y0)} to {(x1, y1)}")
                if counted:
                    self.assertLessEqual(layouts, LAYOUTS_WHILE_STEERING, f"the page was laid out {layouts} times")

    def test_the_blocks_keep_their_place_on_the_page_while_the_keys_move_the_window(self):
        def steer(window):
            start = window.position()
            window.hold_until(["ArrowRight"], lambda p: p[0] - start[0] >= 90, "a move of 90 px")

        # The wall sweeps into the pile, and the blocks push each other along the row, so in a
        # crowded pile even the furthest block drifts with the window a little. It must stay
        # nearer its place on the page (a drift of 0) than the window's (1), as on the desktops.
        assert_block_keeps_its_screen_place(self, self.window, steer, 90, drift=0.5)

    def test_dragging_the_title_bar_moves_the_window_and_shoves_the_blocks_as_a_desktop_drag_does_and_its_picture_does_not(self):
        start = self.window.position()

        def drag(window):
            x, y = window.position()
            # a hand's steady pace, however slowly the machine draws
            self.browser.call("mouseDrag", [(x + 200 + 10 * step, y - 14) for step in range(16)])

        assert_block_keeps_its_screen_place(self, self.window, drag, 150, drift=0.5)
        self.assertEqual((start[0] + 150, start[1]), self.window.position())

        # A mouse press on the window's picture is not one on its title bar.
        x, y = self.window.position()
        self.browser.call("mouseDrag", [(x + 300 + 10 * step, y + 150) for step in range(16)])
        self.assertEqual((x, y), self.window.position(), "a drag on the canvas moved the window")

    def test_the_keys_never_scroll_the_page_and_the_window_stays_on_it(self):
        # A page twice the screen's size, which the keys could scroll if they were let.
        self.browser.evaluate("""(() => {
            for (const element of [document.documentElement, document.body]) element.style.overflow = "auto";
            const spacer = document.createElement("div");
            spacer.style.cssText = "position: absolute; left: 0; top: 0; width: 200%; height: 200%";
            document.body.append(spacer);
        })()""")
        page = self.browser.evaluate("[document.documentElement.clientWidth, document.documentElement.clientHeight]")

        def corner():
            return self.browser.evaluate("""(() => { const box = document.getElementById("window").getBoundingClientRect();
                return [box.right, box.bottom]; })()""")

        self.window.key_down("ArrowDown", "ArrowRight")
        try:
            wait_until(lambda: corner() == page, 20, "the window to reach the page's bottom right corner")
            pushed = self.window.steps_taken()
            wait_until(lambda: self.window.steps_taken() >= pushed + 30, 10, "30 steps of pushing into the corner")
            right, bottom = corner()
        finally:
            self.window.key_up("ArrowDown", "ArrowRight")

        self.assertEqual([0, 0], self.browser.evaluate("[window.scrollX, window.scrollY]"))
        self.assertEqual(page, [right, bottom], "the window did not stop at the page's bottom right corner")

    def test_escape_does_nothing_and_f12_is_left_to_the_browser(self):
        for key in ("Escape", "F12"):
            self.browser.call("press", key)
        steps = self.window.steps_taken()

        wait_until(lambda: self.window.steps_taken() >= steps + 30, 10, "the toy to go on stepping")
        self.assertEqual([], [name for name in self.browser.evaluate("FS.readdir(FS.cwd())") if name.endswith(".png")],
                         "the toy took F12 for its own screenshot key")
        self.assertEqual([], os.listdir(self.browser.downloads))

    def test_save_picture_downloads_numbered_pictures_of_the_window(self):
        names = ["screenshot000.png", "screenshot001.png"]
        paths = []
        for name in names:   # one after the other, so that the browser keeps both
            self.browser.call("click", "#picture")
            paths.append(self.browser.wait_downloaded(name))
        self.assertEqual(names, sorted(os.listdir(self.browser.downloads)))
        for path in paths:
            with Image.open(path) as picture:
                self.assertEqual(CLIENT_SIZE, picture.size)
                assert_background_and_blocks_only(self, picture.convert("RGBA"), block_colours=1)



# Run before any of the page's own scripts: records the name of every WebGL extension turned on in
# a context of one of the page's canvases, in order.
RECORD_EXTENSIONS = """<script>
window.tryumelExtensions = [];
for (const kind of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
    const getExtension = kind.prototype.getExtension;
    kind.prototype.getExtension = function (name) {
        if (this.canvas instanceof HTMLCanvasElement) tryumelExtensions.push(name);
        return getExtension.call(this, name);
    };
}
</script>
"""
# The extensions the toy draws with (src/shell/window_web.cpp): vertex array objects, and
# anisotropic filtering, whose limit raylib reads where it is offered.
EXTENSIONS_DRAWN_WITH = {"OES_vertex_array_object", "EXT_texture_filter_anisotropic"}


class StartUp(InAnEngine):
    """The toy's start, one long task of the page's: no more work in it than the toy needs."""

    def test_the_toy_turns_on_only_the_webgl_extensions_it_draws_with(self):
        # Each extension turned on is a round trip to the browser's graphics process, in the one
        # long task of the toy's start; the browser offers some thirty.
        served = self.copy_of_the_site("tryumel-recorded-")
        with open(os.path.join(served, "index.html"), encoding="utf-8") as page:
            html = page.read()
        with open(os.path.join(served, "index.html"), "w", encoding="utf-8") as page:
            page.write(html.replace("<head>\n", "<head>\n" + RECORD_EXTENSIONS, 1))

        with self.open_browser(served) as browser:
            PageWindow(browser)
            turned_on = browser.evaluate("tryumelExtensions")
            offered = browser.evaluate("document.createElement('canvas').getContext('webgl').getSupportedExtensions()")
            self.assertEqual(EXTENSIONS_DRAWN_WITH, set(turned_on),
                             f"turned on in the canvas's context, of the {len(offered)} offered")
            self.assert_no_problems(browser)


class Offline(InAnEngine):
    """After one visit the page opens and plays with its site gone: its service worker keeps the
    folder and every file of the page, in a cache of its own for the folder it is served from."""

    def test_the_page_installs_as_an_app_and_after_one_visit_opens_and_plays_with_the_network_off(self):
        served = self.copy_of_the_site("tryumel-offline-", "tryumel")
        files = sorted(name for name in os.listdir(os.path.join(served, "tryumel")) if name != "service-worker.js")

        with self.open_browser(served) as browser:
            scope = browser.url + "tryumel/"
            # What an older release kept for this folder, and a copy of the page at the site's
            # root keeps for its own, in the site's one store of caches.
            older, other = f"tryumel-0123456789abcdef {scope}", f"tryumel-0123456789abcdef {browser.url}"
            browser.call("goto", browser.url)
            browser.evaluate(f"""Promise.all([{older!r}, {other!r}].map((name) =>
                caches.open(name).then((cache) => cache.put("kept.txt", new Response("kept")))))""")
            window = PageWindow(browser, path="tryumel/")
            window.wait_kept_for_offline()
            kept = window.kept_for_offline()

            own = [name for name in kept if name.startswith("tryumel-") and name.endswith(" " + scope) and name != older]
            self.assertEqual(1, len(own), f"no cache of the page's own among {list(kept)}")
            self.assertEqual(sorted([scope] + [scope + name for name in files]), kept[own[0]])
            self.assertNotIn(older, kept, "the older release's files were kept")
            self.assertIn(other, kept, "the other copy's files went")

            window.reopen_offline()
            if not self.cannot(INSTALLABILITY):
                self.assertEqual([], browser.call("installabilityErrors"))
            self.assertEqual(TITLE, browser.evaluate("document.title"))
            steps = window.steps_taken()
            wait_until(lambda: window.steps_taken() >= steps + 30, 10, "the toy to go on stepping")
            # Launchers and shared links add a query to the page's address: offline, it is the same page.
            window.open_offline_at("?source=pwa")
            self.assertEqual(TITLE, browser.evaluate("document.title"))
            # The server's folder listing has no icon: not the page's.
            self.assert_no_problems(browser, besides=[f"HTTP 404: {browser.url}favicon.ico"])


class EveryScreen(InAnEngine):
    """The page on phones, a tablet and a sharp laptop screen: the whole window, with room to move it."""

    def test_each_screen_holds_the_whole_window_and_a_finger_or_the_mouse_moves_it(self):
        for name, screen in SCREENS.items():
            with self.subTest(screen=name), self.open_browser(screen=screen) as browser:
                window = PageWindow(browser)
                self.check_screen(browser, window, self.screen_given(browser, screen))
                self.assert_no_problems(browser)

    def test_turning_a_phone_fits_the_window_on_the_screen_again(self):
        upright = SCREENS["phone upright"]
        with self.open_browser(screen=upright) as browser:
            window = PageWindow(browser)
            self.screen_given(browser, upright)
            before = window.canvas_box()
            window.key_down("ArrowDown")   # to the bottom, where the turned screen no longer reaches
            wait_until(lambda: self.window_box(browser)[3] > upright["height"] - 1, 20, "the window at the bottom")
            window.key_up("ArrowDown")

            browser.call("viewport", {**upright, "width": upright["height"], "height": upright["width"]})
            wait_until(lambda: window.canvas_box()[2] > before[2], 10, "the desktop to be shown larger")
            self.assert_wholly_on(self.window_box(browser), (upright["height"], upright["width"]))

    def test_a_new_pixel_ratio_leaves_the_toy_its_own_pixels_over_the_whole_window(self):
        # The page zoomed, or the browser's window taken to a monitor of another scale: the
        # display's pixel ratio changes under the running toy, which goes on drawing the whole of
        # its window in its own 700 x 300 pixels, on a phone too, where the page shows them smaller.
        if self.cannot(PIXEL_RATIO):
            return
        phone = SCREENS["phone upright"]
        with self.open_browser(screen=phone) as browser:
            window = PageWindow(browser)
            for ratio in (1, 3, 2):   # from the phone's 3, and back
                with self.subTest(ratio=ratio):
                    browser.call("viewport", {**phone, "deviceScaleFactor": ratio})
                    wait_until(lambda: browser.evaluate("devicePixelRatio") == ratio, 10, f"a pixel ratio of {ratio}")
                    # after two of the toy's frames: the page's handlers of the change have run
                    # before the first, as a frame's resize and media events do
                    size = browser.evaluate(AFTER_TWO_FRAMES.replace("WHAT", "[Module.canvas.width, Module.canvas.height]"))
                    self.assertEqual(list(CLIENT_SIZE), size, "the canvas's pixels, once the ratio changed")
                    assert_background_and_blocks_only(self, window.take_screenshot())
                    self.assert_on_device_pixels(browser, {**phone, "deviceScaleFactor": ratio})
            self.assert_no_problems(browser)

    def screen_given(self, browser, screen):
        """The screen the engine shows the page on, asked for `screen`: an engine whose driver
        emulates no screen shows it in a window of that size, at one pixel a CSS px, with a mouse.
        A test that asks for a size the engine's window cannot take is skipped."""
        width, height, ratio, touch = browser.evaluate(
            "[innerWidth, innerHeight, devicePixelRatio, matchMedia('(hover: none) and (pointer: coarse)').matches]")
        if (width, height) != (screen["width"], screen["height"]):
            self.skipTest(f"{self.engine.name}'s window cannot show a view of {screen['width']} x {screen['height']} "
                          f"CSS px: it shows {width} x {height}")
        return {**screen, "deviceScaleFactor": ratio, "hasTouch": touch}

    @staticmethod
    def window_box(browser):
        return browser.evaluate("""(() => { const box = document.getElementById("window").getBoundingClientRect();
            return [box.left, box.top, box.right, box.bottom]; })()""")

    def assert_on_device_pixels(self, browser, screen):
        """Checks that the window stands on whole pixels of the screen, whatever the page's scale."""
        box = self.window_box(browser)
        ratio = screen["deviceScaleFactor"]
        for edge in box[:2]:
            self.assertAlmostEqual(round(edge * ratio), edge * ratio, delta=0.01,
                                   msg=f"the window at {box} is between the screen's pixels ({ratio} a CSS px)")

    def test_a_cancelled_touch_ends_its_drag_and_a_pen_drags_the_window_anywhere(self):
        gestures = {"touchCancelled": (CANCELLED_TOUCH, 40), "touch": (TOUCH, -60), "pen": (PEN, 50)}
        if not any(self.engine.can(check) for check, _ in gestures.values()):
            self.skipTest(f"{self.engine.name}: " + "; ".join(sorted({self.engine.cannot[check] for check, _ in gestures.values()})))
        phone = SCREENS["phone upright"]
        with self.open_browser(screen=phone) as browser:
            window = PageWindow(browser)
            self.screen_given(browser, phone)
            scale = window.canvas_box()[2] / CLIENT_SIZE[0]

            def across(distance):
                x, y, width, height = window.canvas_box()
                return [(x + width / 2 + distance * scale * i / 10, y + height / 2) for i in range(11)]

            for gesture, (check, distance) in gestures.items():
                if self.cannot(check):
                    continue
                with self.subTest(gesture=gesture):
                    before = window.position()
                    browser.call(gesture, across(distance))
                    after = window.position()
                    # A cancelled touch moves the window as far as it went; the next one must move it too.
                    self.assertAlmostEqual(before[0] + distance, after[0], delta=1,
                                           msg=f"{gesture} on the canvas by {distance}: {before} -> {after}")
            self.assert_no_problems(browser)

    def assert_wholly_on(self, box, screen):
        left, top, right, bottom = box
        self.assertTrue(0 <= left and right <= screen[0] and 0 <= top and bottom <= screen[1],
                        f"the window at {box} is not wholly on the screen of {screen}")

    def check_screen(self, browser, window, screen):
        touch = screen["hasTouch"]
        page = browser.evaluate("""(() => {
            const box = (selector) => { const r = document.querySelector(selector).getBoundingClientRect();
                                        return [r.left, r.top, r.right, r.bottom]; };
            return { window: box("#window"), button: box("#picture"), help: document.getElementById("help").innerText };
        })()""")
        left, top, right, bottom = page["window"]
        self.assert_wholly_on(page["window"], (screen["width"], screen["height"]))
        b_left, b_top, b_right, b_bottom = page["button"]
        self.assertTrue(left <= b_left and b_right <= right and top <= b_top and b_bottom <= bottom,
                        f"Save picture at {page['button']} is not on the window at {page['window']}")
        self.assertEqual((touch, not touch), ("finger" in page["help"], "F12" in page["help"]), page["help"])

        scale = window.canvas_box()[2] / CLIENT_SIZE[0]   # CSS px per pixel of the page's desktop

        def drag(distance):
            """Drags the window `distance` pixels of the desktop across: a finger on the canvas, or
            the mouse on the title bar."""
            x, y, width, height = window.canvas_box()
            start = (x + width / 2, y + height / 2) if touch else (x + width / 2, y - 14)
            points = [(start[0] + distance * scale * i / 10, start[1]) for i in range(11)]
            # A move in each of the toy's frames, as a hand at a steady pace would make, however
            # slowly the machine draws: a wall that jumps further at a step shoves the pile harder.
            if touch:
                browser.call("touch", points, True)
            else:
                browser.call("mouseDrag", points)

        assert_block_keeps_its_screen_place(self, window, lambda _: drag(90), 90, drift=0.5)
        for distance in (-80, 80, 7):
            before = window.position()
            drag(distance)
            after = window.position()
            self.assertAlmostEqual(before[0] + distance, after[0], delta=1, msg=f"dragged {distance}: {before} -> {after}")
            self.assertEqual(before[1], after[1])
            self.assert_on_device_pixels(browser, screen)

        if screen["deviceScaleFactor"] == 2 and scale == 1:   # two screen pixels for each of the toy's
            x, y, width, height = window.canvas_box()
            picture = browser.screenshot((x, y, width, height))
            self.assertEqual((width * 2, height * 2), picture.size)
            assert_background_and_blocks_only(self, picture, block_colours=1)   # no blended pixel

        browser.call("click", "#picture")
        with Image.open(browser.wait_downloaded("screenshot000.png")) as picture:
            self.assertEqual(CLIENT_SIZE, picture.size)


# Each engine's test cases: web.ChromiumWebPageTest.test_… and so on.
globals().update(test_cases(__name__, ENGINES, PageLanguage, NoWebGL, WebPage, StartUp, Offline, EveryScreen))


if __name__ == "__main__":
    unittest.main()
