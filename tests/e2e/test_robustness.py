"""The real program under a minute of everything a desktop can throw at it, and started badly."""

import os
import random
import shutil
import subprocess
import tempfile
import time
import unittest

from PIL import Image

from harness.desktops import DesktopTestCase, Openbox
from harness.processes import wait_until
from harness.source import CLIENT_SIZE

STORM_SECONDS = 60
SETTLING_SECONDS = 5       # after which the toy's memory use is taken as its steady level
RESIDENT_GROWTH_KIB = 4096  # what the steady level may grow by over the storm
STEERING_KEYS = ["Right", "Left", "Up", "Down", "d", "a", "w", "s"]
OPPOSITES = [("Left", "Right"), ("Up", "Down"), ("a", "d"), ("w", "s"), ("Left", "d"), ("Up", "s")]
FAR_PLACES = [(-5000, -5000), (9000, 200), (300, 8000), (-2000, 4000)]

JUNK_ARGUMENTS = ["--help", "-fullscreen", "--width=10", "", " ", "screenshot%n%s%999999d.png",
                  "../../etc/passwd", "\u0442\u0440\u044e\u043c", "\udcff\udcfe not UTF-8", "-" * 5000]


class StormTest(DesktopTestCase):
    desktop_class = Openbox

    def test_a_minute_of_keys_moves_focus_changes_and_minimising_leaves_it_well(self):
        seed = int(os.environ.get("TRYUMEL_STORM_SEED", time.time_ns() % 1000000))
        chance = random.Random(seed)
        toy = self.desktop.start_toy()
        other = self.desktop.start_other_window()
        toy.focus()
        toy.take_screenshot()   # the first of everything a screenshot allocates happens early
        time.sleep(SETTLING_SECONDS)   # the stretch after which memory is steady, not a wait for anything
        steady = toy.memory_kib("VmRSS")

        def burst():
            keys = chance.sample(STEERING_KEYS, chance.randint(1, 3))
            toy.key_down(*keys)
            time.sleep(chance.uniform(0.01, 0.3))   # how long the keys are held
            toy.key_up(*keys)

        def opposites():
            keys = chance.choice(OPPOSITES)
            toy.key_down(*keys)
            time.sleep(chance.uniform(0.05, 0.3))
            toy.key_up(*keys)

        def far_away_and_back():
            x, y = chance.choice(FAR_PLACES)
            self.desktop.x("wmctrl", "-i", "-r", toy.window, "-e", f"0,{x},{y},-1,-1")
            time.sleep(chance.uniform(0.0, 0.3))
            x, y = chance.randint(0, 800), chance.randint(0, 600)
            self.desktop.x("wmctrl", "-i", "-r", toy.window, "-e", f"0,{x},{y},-1,-1")

        def focus_away_and_back():
            self.desktop.x("xdotool", "windowactivate", "--sync", other)
            toy.key_down("Right")   # into the other window, which has the focus
            time.sleep(chance.uniform(0.0, 0.2))
            toy.key_up("Right")
            toy.focus()

        def minimise_and_restore():
            self.desktop.x("xdotool", "windowminimize", "--sync", toy.window)
            time.sleep(chance.uniform(0.0, 0.5))   # frames wait for events while minimised
            self.desktop.x("wmctrl", "-i", "-a", toy.window)
            toy.focus()

        def screenshot():
            toy.focus()   # F12 reaches only the focused window
            toy.take_screenshot()

        actions = [burst, burst, burst, opposites, far_away_and_back, focus_away_and_back,
                   minimise_and_restore, screenshot]
        done = []
        deadline = time.monotonic() + STORM_SECONDS
        while time.monotonic() < deadline:
            action = chance.choice(actions)
            try:
                action()
            except AssertionError as failure:
                raise AssertionError(f"{failure}\nduring {action.__name__} after {len(done)} actions "
                                     f"(TRYUMEL_STORM_SEED={seed} repeats them)") from None
            done.append(action.__name__)
            self.assertTrue(toy.alive(), f"the toy ended during {action.__name__} after {len(done)} actions "
                                         f"(TRYUMEL_STORM_SEED={seed}); it printed:\n{toy.output()[-2000:]}")

        grown = toy.memory_kib("VmRSS") - steady
        self.assertLessEqual(grown, RESIDENT_GROWTH_KIB, f"resident memory grew from {steady} KiB by "
                                                         f"{grown} KiB (TRYUMEL_STORM_SEED={seed})")
        toy.request_close()
        self.assertEqual(0, toy.exit_status())
        screenshots = sorted(os.listdir(toy.folder))
        self.assertEqual([f"screenshot{n:03d}.png" for n in range(toy.screenshots)], screenshots)
        for name in screenshots:
            path = os.path.join(toy.folder, name)
            with self.subTest(screenshot=name):
                with Image.open(path) as image:
                    image.verify()   # every chunk's checksum
                with Image.open(path) as image:
                    self.assertEqual(("PNG", CLIENT_SIZE), (image.format, image.size))
                    image.load()     # the whole picture decodes


def library_log(toy):
    """The toy's standard output with its folder written as <folder>, for comparing runs."""
    return toy.output().replace(toy.folder, "<folder>")


class HostileStartTest(DesktopTestCase):
    desktop_class = Openbox

    @classmethod
    def setUpClass(cls):
        # A locale that writes a comma for the decimal point, built privately: nothing is installed.
        cls.locales = tempfile.mkdtemp(prefix="tryumel-locales-")
        built = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(cls.locales, "de_DE.UTF-8")],
                               capture_output=True, text=True)
        if built.returncode not in (0, 1):   # 1: built, with warnings
            raise AssertionError(f"localedef failed: {built.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def run_once(self, **options):
        """Starts the toy, saves one screenshot, closes it; returns the toy, ended."""
        toy = self.desktop.start_toy(**options)
        toy.focus()
        toy.take_screenshot()
        toy.request_close()
        self.assertEqual(0, toy.exit_status())
        return toy

    def test_junk_arguments_and_odd_environments_change_nothing(self):
        plain = self.run_once()
        expected = library_log(plain)
        self.assertIn("INFO: TIMER: Target time per frame: 8.333 milliseconds", expected)
        cases = [
            ("junk arguments", JUNK_ARGUMENTS, {}),
            ("a comma for the decimal point", [], {"LOCPATH": self.locales, "LC_ALL": "de_DE.UTF-8"}),
            ("a locale that is not there", [], {"LANG": "xx_YY.ISO-8859-15@junk", "LC_ALL": "tr_TR.UTF-8",
                                                "LANGUAGE": ":::"}),
            ("the plain C locale", [], {"LANG": "C", "LC_ALL": "C"}),
            ("no home or cache to be had", [], {"HOME": "/nonexistent", "XDG_CACHE_HOME": "/nonexistent",
                                                "XDG_CONFIG_HOME": "/dev/null", "TMPDIR": "/nonexistent"}),
        ]
        for name, arguments, env in cases:
            with self.subTest(name):
                toy = self.run_once(arguments=arguments, env=env)
                self.assertEqual(expected, library_log(toy))
                self.assertEqual(["screenshot000.png"], os.listdir(toy.folder))

    def test_a_screenshot_that_cannot_be_written_is_a_warning_and_the_toy_goes_on(self):
        def no_permission(toy):
            pass   # the toy started in a folder it may not write to

        def allow_writing(toy):
            os.chmod(toy.folder, 0o777)

        def delete_folder(toy):
            # Only once start-up is over: the library names the folder it will save into only
            # at the end of opening the window, which is after the window shows.
            wait_until(lambda: "TIMER: Target time per frame" in toy.output(), 20, "the end of start-up")
            shutil.rmtree(toy.folder)

        def make_folder_again(toy):
            os.mkdir(toy.folder)

        cases = [("a folder without write permission", False, no_permission, allow_writing),
                 ("a folder deleted while the toy runs", True, delete_folder, make_folder_again)]
        for name, writable, spoil, mend in cases:
            with self.subTest(name):
                toy = self.desktop.start_toy(writable=writable)
                spoil(toy)
                toy.focus()

                self.assertIsNone(toy.attempt_screenshot(), "a screenshot was saved where it could not be")
                self.assertIn("WARNING: SYSTEM: [<folder>/screenshot000.png] Screenshot could not be saved",
                              library_log(toy))
                start = toy.position()
                toy.hold_until(["Right"], lambda p: p[0] - start[0] >= 30, "the window to move after the failure")
                mend(toy)
                image = toy.take_screenshot()   # counted on from the press that failed

                self.assertEqual(CLIENT_SIZE, image.size)
                self.assertTrue(os.path.exists(os.path.join(toy.folder, "screenshot001.png")))
                self.assertFalse(os.path.exists(os.path.join(toy.folder, "screenshot000.png")))
                toy.request_close()
                self.assertEqual(0, toy.exit_status())


if __name__ == "__main__":
    unittest.main()
