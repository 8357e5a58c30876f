"""The Windows executable on a desktop that behaves as Windows' own: Wine's virtual desktop, which
draws the windows' frames itself and, while a title bar is dragged, holds the program's thread in
Windows' modal move loop: the toy must go on drawing, and its walls on shoving the blocks, while
the button is held down. (The tests all desktops share run on it in test_windows.)"""

import time
import unittest

from harness.assertions import assert_block_keeps_its_screen_place, assert_keys_move_by_their_steps, assert_pile_still
from harness.desktop_tests import open_toy
from harness.desktops import DesktopTestCase
from harness.platforms import test_cases
from harness.processes import wait_until
from harness.wine import WineDesktop

HELD = 2.0             # s to watch the frames with the button held, and with nothing held
RATE_KEPT = 0.9        # of the frames a second drawn with nothing held, drawn with the button held
DRAG = (160, 0)        # px the title bar is dragged by: DRAG_STEPS moves of 8 px
DRAG_STEPS = 20        # the mouse's moves in a drag
LET_GO_FRAMES = 36     # frames shown after the button is let go: 0.3 s for a wrong shove to show


class ModalLoops:
    """What a desktop that runs Windows' modal loops asks of the toy: mixed into a test case for it."""

    test_case = DesktopTestCase
    platform_attribute = "desktop_class"

    def setUp(self):
        super().setUp()
        self.toy, _ = open_toy(self)

    def frame_rate(self, watch):
        """The frames a second the toy shows while watch() runs."""
        steps, begun = self.toy.steps_taken(), time.monotonic()
        watch()
        return (self.toy.steps_taken() - steps) / (time.monotonic() - begun)

    def assert_frames_go_on_with_the_button_held(self, held, what):
        """Checks that the toy draws as many frames a second while held() runs, the button held on
        its title bar, as it does with nothing held."""
        free = self.frame_rate(lambda: time.sleep(HELD))   # the interval under test
        self.desktop.press_title_bar(self.toy.window)
        try:
            pressed = self.frame_rate(held)
        finally:
            self.desktop.let_go()
        self.assertGreaterEqual(pressed, RATE_KEPT * free,
                                f"{pressed:.0f} frames a second {what}, {free:.0f} with nothing held")

    def test_the_frames_go_on_while_the_button_is_held_still_on_the_title_bar(self):
        self.assert_frames_go_on_with_the_button_held(lambda: time.sleep(HELD), "with the button held still")

    def test_the_frames_go_on_while_the_title_bar_is_dragged(self):
        self.assert_frames_go_on_with_the_button_held(
            lambda: self.desktop.drag_pressed(self.toy.window, DRAG, DRAG_STEPS, pause=HELD / DRAG_STEPS),
            "while the title bar was dragged")

    def test_the_frames_go_on_while_the_window_menu_is_open_and_alt_space_opens_it(self):
        self.toy.focus()
        free = self.frame_rate(lambda: time.sleep(HELD))   # the interval under test
        self.desktop.x("xdotool", "key", "alt+space")
        open_menu = self.frame_rate(lambda: time.sleep(HELD))
        # The menu was open all along: its Minimize, by its key, minimizes the window.
        self.desktop.x("xdotool", "key", "n")
        wait_until(lambda: self.desktop.window_state(self.toy.window) == "Iconic", 10,
                   "the window menu's Minimize to minimize the window")
        self.assertGreaterEqual(open_menu, RATE_KEPT * free,
                                f"{open_menu:.0f} frames a second with the window menu open, {free:.0f} without")

    def test_alt_pressed_and_let_go_alone_takes_none_of_the_keys_after_it(self):
        # Windows takes Alt let go alone for the window menu's key, and the keys after it for the
        # menu's: only Alt+Space is the toy's way into its menu, and the arrows go on steering.
        self.toy.focus()
        self.desktop.x("xdotool", "key", "alt")
        assert_keys_move_by_their_steps(self, self.toy, ["Right"])

    def test_a_drag_shoves_the_blocks_while_the_button_is_held_and_letting_go_moves_nothing_more(self):
        # While Windows' move loop holds the toy, its screenshot key cannot reach it: the pictures
        # are the screen's.
        def picture(toy):
            return self.desktop.picture(toy.window)

        def drag_and_hold(toy):
            self.desktop.press_title_bar(toy.window)
            self.desktop.drag_pressed(toy.window, DRAG, DRAG_STEPS)

        try:
            assert_block_keeps_its_screen_place(self, self.toy, drag_and_hold, DRAG[0], drift=0.5, picture=picture)
            # The walls swept into the pile: it comes to rest again while the button is held.
            held = self.toy.settle(picture=lambda: picture(self.toy))
        finally:
            self.desktop.let_go()
        self.toy.wait_for_frames(LET_GO_FRAMES, self.toy.steps_taken(), "letting go")
        assert_pile_still(self, held, picture(self.toy), "when the button was let go")


globals().update(test_cases(__name__, (WineDesktop,), ModalLoops))


if __name__ == "__main__":
    unittest.main()
