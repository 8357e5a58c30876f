"""Steering the real window with real key events, and moving it with the window manager."""

import unittest

from harness.assertions import assert_block_keeps_its_screen_place, assert_keys_move_by_their_steps
from harness.desktops import DesktopTestCase, Openbox
from harness.processes import wait_until
from harness.source import STEER_STEP
from harness.toy import STEERING_KEYS

ONE_FRAME = 1   # how many frames real input may be off by at the edges of a hold
# Steering keeps the window manager moving the window all along: a core, so that it keeps up.
STEERING_SLOTS = 2


class SteeringTest(DesktopTestCase):
    slots = STEERING_SLOTS

    def setUp(self):
        super().setUp()
        self.toy = self.desktop.start_toy()
        self.toy.focus()
        self.start = self.toy.wait_opened()

    def moved(self, position):
        return (position[0] - self.start[0], position[1] - self.start[1])

    def test_right_with_down_moves_3k_across_and_2k_down_for_the_same_k(self):
        end = self.toy.hold_until(["Right", "Down"], lambda p: p[0] - self.start[0] >= 150, "a long move")

        dx, dy = self.moved(end)
        across, down = STEER_STEP
        self.assertEqual(0, dx % across, f"moved {dx, dy}")
        self.assertEqual(0, dy % down, f"moved {dx, dy}")
        self.assertLessEqual(abs(dx // across - dy // down), ONE_FRAME,
                             f"moved {dx, dy}: not the same number of frames")

    def test_each_steering_key_moves_its_way_by_exactly_its_step(self):
        assert_keys_move_by_their_steps(self, self.toy, STEERING_KEYS)

    def test_opposite_keys_cancel(self):
        self.toy.key_down("Left", "Right")
        try:
            self.toy.take_screenshot()   # frames have run with both held
            self.toy.take_screenshot()
        finally:
            self.toy.key_up("Left", "Right")
        dx, dy = self.moved(self.toy.wait_still())

        # At most one frame with only one of them held at each edge of the hold.
        self.assertLessEqual(abs(dx), 2 * ONE_FRAME * STEER_STEP[0], f"moved {dx, dy}")
        self.assertEqual(0, dy)

    def test_other_keys_leave_the_window_where_it_is(self):
        keys = ["Escape", "q", "space", "F1", "Return", "Tab"]
        self.toy.key_down(*keys)
        try:
            self.toy.take_screenshot()   # frames have run with all of them held
        finally:
            self.toy.key_up(*keys)

        self.assertEqual(self.start, self.toy.wait_still())
        self.assertTrue(self.toy.alive())


class DesktopSteeringTest(DesktopTestCase):
    desktop_class = Openbox
    slots = STEERING_SLOTS

    def test_the_window_stops_when_the_focus_moves_away_while_a_key_is_held(self):
        toy = self.desktop.start_toy()
        other = self.desktop.start_other_window()
        toy.focus()
        start = toy.wait_opened()

        toy.key_down("Right")
        try:
            wait_until(lambda: toy.position()[0] - start[0] >= 30, 20, "Right to move the window")
            self.desktop.x("xdotool", "windowactivate", "--sync", other)
            stopped = toy.wait_still()
            # With the key still held, the window must not move again: watch it for 60 frames.
            self.assertEqual({stopped}, toy.positions_during(0.5), "the window moved without the focus")
        finally:
            toy.key_up("Right")


class BlocksStayOnTheScreenTest(DesktopTestCase):
    desktop_class = Openbox
    slots = STEERING_SLOTS

    def test_blocks_keep_their_place_on_the_screen_when_the_window_is_dragged(self):
        toy = self.desktop.start_toy()
        assert_block_keeps_its_screen_place(
            self, toy, lambda toy: self.desktop.drag(toy.title_bar_point(), (150, 0)), 150)

    def test_blocks_keep_their_place_on_the_screen_when_the_window_is_steered(self):
        def steer(toy):
            start = toy.position()
            toy.hold_until(["Right"], lambda p: p[0] - start[0] >= 150, "a long move")
        assert_block_keeps_its_screen_place(self, self.desktop.start_toy(), steer, 150)


if __name__ == "__main__":
    unittest.main()
