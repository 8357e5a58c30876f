"""The Windows executable on a desktop that behaves as Windows' own: Wine's virtual desktop, which
draws the windows' frames itself and, while a title bar is dragged, holds the program's thread in
Windows' modal move loop: the toy must go on drawing, and its walls on shoving the blocks, while
the button is held down. (The tests all desktops share run on it in test_windows.)"""

import os
import time
import unittest

from harness.assertions import assert_block_keeps_its_screen_place, assert_keys_move_by_their_steps, assert_pile_still
from harness.desktop_tests import open_toy
from harness.desktops import DesktopTestCase
from harness.paths import WINDOWS_EXE
from harness.platforms import test_cases
from harness.processes import wait_until
from harness.wine import WineDesktop

# s to watch the frames with the button held, and with nothing held: over 2 s each, on a busy
# machine, the processor time a frame costs with the button held came to 0.76 to 1.11 of that with
# nothing held, and once to 1.31, past COST_KEPT with nothing spinning; over 4 s, 0.75 to 0.99.
HELD = 4.0
RATE_KEPT = 0.9        # of the frames a second drawn with nothing held, drawn with the button held
# Of the processor time a frame costs with nothing held, at most this much with the button held: a
# loop that spins between its frames, rather than wait, costs some 1.8 times as much.
COST_KEPT = 1.25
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

    def watch(self, watched):
        """The frames a second the toy shows while watched() runs, and the processor time each
        costs, in s: the toy's and Wine's server's, which does the work of its every wait."""
        steps, used, begun = self.toy.steps_taken(), self.processor_time(), time.monotonic()
        watched()
        frames = self.toy.steps_taken() - steps
        return frames / (time.monotonic() - begun), (self.processor_time() - used) / max(frames, 1)

    def processor_time(self):
        return self.desktop.prefix.processor_time(os.path.basename(WINDOWS_EXE))

    def assert_frames_go_on_as_without(self, held, free, what):
        """Checks that the frames `held` (their rate and cost, from watch()) came as often as those
        with nothing held, `free`, and cost no more: that the loop holding the thread waits
        between frames as the program's own does, rather than spin a core."""
        (rate, cost), (free_rate, free_cost) = held, free
        self.assertGreaterEqual(rate, RATE_KEPT * free_rate,
                                f"{rate:.0f} frames a second {what}, {free_rate:.0f} with nothing held")
        self.assertLessEqual(cost, COST_KEPT * free_cost,
                             f"{cost * 1000:.2f} ms of processor time a frame {what}, {free_cost * 1000:.2f} ms "
                             f"with nothing held")

    def assert_frames_go_on_with_the_button_held(self, held, what):
        """Checks that the toy draws as many frames a second while held() runs, the button held on
        its title bar, as it does with nothing held, for no more processor time."""
        free = self.watch(lambda: time.sleep(HELD))   # the interval under test
        self.desktop.press_title_bar(self.toy.window)
        try:
            pressed = self.watch(held)
        finally:
            self.desktop.let_go()
        self.assert_frames_go_on_as_without(pressed, free, what)

    def test_the_frames_go_on_while_the_button_is_held_still_on_the_title_bar(self):
        self.assert_frames_go_on_with_the_button_held(lambda: time.sleep(HELD), "with the button held still")

    def test_the_frames_go_on_while_the_title_bar_is_dragged(self):
        self.assert_frames_go_on_with_the_button_held(
            lambda: self.desktop.drag_pressed(self.toy.window, DRAG, DRAG_STEPS, pause=HELD / DRAG_STEPS),
            "while the title bar was dragged")

    def test_the_frames_go_on_while_the_window_menu_is_open_and_alt_space_opens_it(self):
        self.toy.focus()
        free = self.watch(lambda: time.sleep(HELD))   # the interval under test
        self.desktop.x("xdotool", "key", "alt+space")
        open_menu = self.watch(lambda: time.sleep(HELD))
        # The menu was open all along: its Minimize, by its key, minimizes the window.
        self.desktop.x("xdotool", "key", "n")
        wait_until(lambda: self.desktop.window_state(self.toy.window) == "Iconic", 10,
                   "the window menu's Minimize to minimize the window")
        self.assert_frames_go_on_as_without(open_menu, free, "with the window menu open")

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
