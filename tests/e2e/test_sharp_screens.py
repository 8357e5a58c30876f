"""The toy on a sharp screen. Where the desktop's scale is 200 %, its window is 700 x 300 in the
desktop's units: 1400 x 600 of the screen's pixels, each of the toy's a hard square of 2 x 2 of
them; its steps and the shoves of its blocks count in the toy's pixels, and F12 saves its own
700 x 300 picture. At 150 % it stays at 1 x, since at a fraction of a pixel its hard edges would
blur, and so it does on graphics that cannot draw offscreen. Each desktop tells programs its
scale its own way (Desktop.tell_dpi): openbox and GNOME on Xorg in the X resource Xft.dpi, as
GNOME's and KDE's settings daemons set it; Wine in its registry, as Windows' display settings do.
"""

import unittest

from PIL import Image, ImageChops

from harness.assertions import (assert_background_and_blocks_only, assert_block_keeps_its_screen_place,
                                assert_keys_move_by_their_steps, assert_pile_still)
from harness.desktop_tests import A_FEW_FRAMES, open_toy
from harness.desktops import DesktopTestCase, MutterOnX11, Openbox
from harness.platforms import test_cases
from harness.processes import NotYet, wait_until
from harness.source import CLIENT_SIZE
from harness.wine import WineDesktop

SHARP_SCREEN = (2560, 1600)   # a 200 % laptop's screen, in its own pixels
SHARP_DPI, SHARP_SCALE = 192, 2
FRACTIONAL_DPI = 144          # 150 %
MOVE = 150                    # screen px the desktop moves the window by
UNPAINTED = (0, 0, 0)         # what a compositor shows of a window it has not painted


class OnAScreen:
    """The toy on a desktop of the case's `dpi`, on a sharp screen; mixed into a test case made for
    each desktop (test_cases)."""

    test_case = DesktopTestCase
    platform_attribute = "desktop_class"
    dpi = None
    toy_options = {}

    def make_desktop(self):
        desktop = self.desktop_class()
        desktop.dpi, desktop.screen = self.dpi, SHARP_SCREEN
        return desktop

    def setUp(self):
        super().setUp()
        self.bare_screen = self.desktop.screen_picture()
        self.toy, _ = open_toy(self, **self.toy_options)

    def screen_picture(self):
        """What the screen shows of the toy's client area, in the screen's pixels, as RGBA: once the
        toy has shown frames since it was last asked, so that the screen is not that of a window
        just opened, not yet drawn in, and once the desktop shows them. On a busy machine a
        compositor shows the toy's frames a while after the toy has drawn them: GNOME's shows a
        window it has not yet painted black, which is none of the toy's colours, and where it has
        not yet shown the window, at all or at the place it now stands, the screen shows what it
        showed there before the toy opened."""
        self.toy.wait_for_frames(A_FEW_FRAMES, self.toy.steps_taken(), "the screen was to be read")
        x, y, width, height = self.toy.client_geometry()
        box = (x, y, x + width, y + height)
        bare = self.bare_screen.crop(box)

        def painted():
            picture = self.desktop.screen_picture(box)
            unpainted = sum(count for count, colour in picture.getcolors(width * height) if colour == UNPAINTED)
            channels = ImageChops.difference(picture, bare).split()
            unchanged = ImageChops.lighter(ImageChops.lighter(*channels[:2]), channels[2]).histogram()[0]
            if unpainted or unchanged:
                return NotYet(f"{unpainted} px of it black, {unchanged} px as the screen showed them before the toy opened")
            return picture.convert("RGBA")

        return wait_until(painted, 20, "the desktop to show the toy's window")


class SharpScreen(OnAScreen):
    """At 200 %."""

    dpi = SHARP_DPI

    def test_the_window_is_700_by_300_of_the_desktops_units_each_pixel_a_hard_square_moved_by_the_toys_steps(self):
        size = (CLIENT_SIZE[0] * SHARP_SCALE, CLIENT_SIZE[1] * SHARP_SCALE)
        self.assertEqual(size, tuple(self.toy.client_geometry()[2:]), "the client area, in the screen's pixels")

        screen = self.screen_picture()
        toy_pixels = screen.resize(CLIENT_SIZE, Image.NEAREST)
        squares = toy_pixels.resize(size, Image.NEAREST)
        self.assertIsNone(ImageChops.difference(screen, squares).getbbox(),
                          "a square of 2 x 2 screen pixels that is not all one colour: a blurred or uneven picture")
        assert_background_and_blocks_only(self, toy_pixels)

        picture = self.toy.take_screenshot()
        self.assertEqual(CLIENT_SIZE, picture.size, "F12's picture is the toy's own pixels")
        assert_background_and_blocks_only(self, picture)

        assert_keys_move_by_their_steps(self, self.toy, ("Right", "Down", "Left", "Up"), scale=SHARP_SCALE)

    def test_the_blocks_keep_their_place_on_the_screen_and_the_screen_shows_the_toys_picture(self):
        assert_block_keeps_its_screen_place(
            self, self.toy, lambda toy: self.desktop.move_window(toy.window, (MOVE, 0)), MOVE, drift=0.5,
            scale=SHARP_SCALE)

        # At rest again, F12's picture and the screen's, in the toy's pixels, show the same pile.
        pictured = self.toy.settle()
        shown = self.screen_picture().resize(CLIENT_SIZE, Image.NEAREST)
        assert_pile_still(self, pictured, shown, "between F12's picture and the screen's")


class FractionalScale(OnAScreen):
    """At 150 %."""

    dpi = FRACTIONAL_DPI

    def test_at_150_percent_the_window_stays_at_one_screen_pixel_for_each_of_the_toys(self):
        self.assertEqual(CLIENT_SIZE, tuple(self.toy.client_geometry()[2:]))
        assert_keys_move_by_their_steps(self, self.toy, ("Right", "Down"))


class OldGraphics(OnAScreen):
    """At 200 %, on graphics of OpenGL 2.1 without framebuffer objects, an extension there, which
    the toy needs to show its pixels larger."""

    dpi = SHARP_DPI
    toy_options = {"env": {"MESA_GL_VERSION_OVERRIDE": "2.1", "MESA_EXTENSION_OVERRIDE": "-GL_ARB_framebuffer_object"}}

    def test_without_framebuffer_objects_the_window_stays_at_one_screen_pixel_for_each_of_the_toys(self):
        self.assertIn("INFO:     > Version:  2.1 Mesa", self.toy.output())
        self.assertEqual(CLIENT_SIZE, tuple(self.toy.client_geometry()[2:]))
        assert_background_and_blocks_only(self, self.screen_picture())
        assert_keys_move_by_their_steps(self, self.toy, ("Right", "Down"))


# Openbox and GNOME on Xorg read Xft.dpi; Wine's virtual desktop, its registry.
globals().update(test_cases(__name__, (Openbox, MutterOnX11, WineDesktop), SharpScreen))
globals().update(test_cases(__name__, (WineDesktop,), FractionalScale))
globals().update(test_cases(__name__, (Openbox,), OldGraphics))


if __name__ == "__main__":
    unittest.main()
