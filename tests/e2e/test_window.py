"""The real program's window, log, keys and exit status, in a real X server."""

import os
import subprocess
import unittest

from harness.assertions import assert_background_and_blocks_only
from harness.desktops import DesktopTestCase, Openbox
from harness.pictures import RAYWHITE, single_block_boxes
from harness.processes import environment_without_display
from harness.paths import TRYUMEL
from harness.source import BLOCK_SIZE, CLIENT_SIZE, TITLE
from harness.toy import LIBRARY_LOG_LINE


class WindowTest(DesktopTestCase):

    def test_window_has_its_title_and_a_fixed_client_area_of_its_size(self):
        toy = self.desktop.start_toy()

        name = toy.property("_NET_WM_NAME")
        self.assertIn(f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"', name)
        self.assertEqual(CLIENT_SIZE, toy.client_geometry()[2:])
        hints = toy.property("WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: {} by {}".format(*CLIENT_SIZE), hints)
        self.assertIn("program specified maximum size: {} by {}".format(*CLIENT_SIZE), hints)

    def test_only_the_library_writes_to_standard_output(self):
        toy = self.desktop.start_toy()
        toy.focus()
        toy.take_screenshot()   # by now start-up is over and frames are running

        output = toy.output()
        self.assertIn("INFO: TIMER: Target time per frame: 8.333 milliseconds\n", output)
        foreign = [line for line in output.splitlines() if not LIBRARY_LOG_LINE.match(line)]
        self.assertEqual([], foreign, f"lines that are not the library's, in:\n{output}")

    def test_escape_is_ignored_and_f12_saves_numbered_screenshots_of_the_blocks(self):
        toy = self.desktop.start_toy()
        toy.focus()

        toy.key_down("Escape")
        try:
            first = toy.take_screenshot()   # frames have run with Escape held
        finally:
            toy.key_up("Escape")
        second = toy.take_screenshot()

        self.assertTrue(toy.alive(), "Escape ended the toy")
        for number, image in enumerate((first, second)):
            with self.subTest(screenshot=number):
                self.assertEqual(CLIENT_SIZE, image.size)
                colours = assert_background_and_blocks_only(self, image)
                blockPixels = sum(n for colour, n in colours.items() if colour != RAYWHITE)
                self.assertGreaterEqual(blockPixels, 4 * 60 * 60, "too little of the blocks shows")
        self.assertEqual(["screenshot000.png", "screenshot001.png"], sorted(os.listdir(toy.folder)))


# What older graphics offer, as Mesa can be told to offer only that: OpenGL 2.1, the least the toy
# asks for, and 3.1 without the compatibility profile, the most a Raspberry Pi 4 or 5 offers.
GRAPHICS_THAT_SERVE = [("2.1", "2.1 Mesa"), ("3.1", "3.1 Mesa")]
GRAPHICS_TOO_OLD = "2.0"


class GraphicsTest(DesktopTestCase):

    def test_with_no_more_than_opengl_2_1_or_3_1_core_the_toy_draws_its_exact_picture(self):
        for override, version in GRAPHICS_THAT_SERVE:
            with self.subTest(opengl=override):
                toy = self.desktop.start_toy(env={"MESA_GL_VERSION_OVERRIDE": override})
                toy.focus()
                picture = toy.take_screenshot()

                self.assertIn(f"INFO:     > Version:  {version}", toy.output())
                self.assertEqual(CLIENT_SIZE, picture.size)
                colours = assert_background_and_blocks_only(self, picture)
                # Sharp, exact squares: some block shows whole, each of its pixels in its colour.
                whole = [colour for colour, (x0, y0, x1, y1) in single_block_boxes(picture).items()
                         if (x1 - x0 + 1, y1 - y0 + 1) == (BLOCK_SIZE, BLOCK_SIZE) and colours[colour] == BLOCK_SIZE ** 2]
                self.assertTrue(whole, f"no block shows whole: {single_block_boxes(picture)}")

    def test_with_graphics_older_than_opengl_2_1_the_library_says_why_and_the_toy_ends_with_one(self):
        result = subprocess.run([TRYUMEL], env={**self.desktop.env, "MESA_GL_VERSION_OVERRIDE": GRAPHICS_TOO_OLD},
                                capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)

        self.assertEqual(1, result.returncode, f"output:\n{result.stdout}{result.stderr}")
        self.assertIn("GLX: Failed to create context", result.stdout)
        self.assertIn("WARNING: SYSTEM: Failed to initialize platform", result.stdout)


class ClosingTest(DesktopTestCase):
    desktop_class = Openbox

    def test_a_close_request_ends_the_toy_with_status_zero(self):
        toy = self.desktop.start_toy()

        toy.request_close()

        self.assertEqual(0, toy.exit_status())
        self.assertIn("INFO: Window closed successfully", toy.output())


class NoDisplayTest(unittest.TestCase):

    def test_without_a_display_the_toy_fails_with_status_one(self):
        result = subprocess.run([TRYUMEL], env=environment_without_display(),
                                capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)

        self.assertEqual(1, result.returncode, f"output:\n{result.stdout}{result.stderr}")
        self.assertIn("WARNING: SYSTEM: Failed to initialize platform", result.stdout)
        self.assertNotIn("Window closed", result.stdout)


if __name__ == "__main__":
    unittest.main()
