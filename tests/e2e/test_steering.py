"""Steering the real window with real key events, and moving it with the window manager."""

import unittest

from desktop import BLOCK_SIZE, DesktopTestCase, single_block_boxes, wait_until

ONE_FRAME = 1   # how many frames real input may be off by at the edges of a hold


class SteeringTest(DesktopTestCase):

    def setUp(self):
        super().setUp()
        self.toy = self.desktop.start_toy()
        self.toy.focus()
        self.start = self.toy.wait_still()

    def moved(self, position):
        return (position[0] - self.start[0], position[1] - self.start[1])

    def test_right_with_down_moves_3k_across_and_2k_down_for_the_same_k(self):
        end = self.toy.hold_until(["Right", "Down"], lambda p: p[0] - self.start[0] >= 150, "a long move")

        dx, dy = self.moved(end)
        self.assertEqual(0, dx % 3, f"moved {dx, dy}")
        self.assertEqual(0, dy % 2, f"moved {dx, dy}")
        self.assertLessEqual(abs(dx // 3 - dy // 2), ONE_FRAME, f"moved {dx, dy}: not the same number of frames")

    def test_each_steering_key_moves_its_way_by_its_step(self):
        cases = [("Right", (1, 0), 3), ("d", (1, 0), 3), ("Left", (-1, 0), 3), ("a", (-1, 0), 3),
                 ("Up", (0, -1), 2), ("w", (0, -1), 2), ("Down", (0, 1), 2), ("s", (0, 1), 2)]
        for key, (sx, sy), step in cases:
            with self.subTest(key=key):
                start = self.toy.position()
                end = self.toy.hold_until(
                    [key], lambda p: (p[0] - start[0]) * sx + (p[1] - start[1]) * sy >= 30, f"{key} to move the window")
                along = (end[0] - start[0]) * sx + (end[1] - start[1]) * sy
                across = (end[0] - start[0]) * sy + (end[1] - start[1]) * sx
                self.assertEqual(0, across, f"{key} moved the window from {start} to {end}")
                self.assertEqual(0, along % step, f"{key} moved the window from {start} to {end}")

    def test_opposite_keys_cancel(self):
        self.toy.key_down("Left", "Right")
        try:
            self.toy.take_screenshot()   # frames have run with both held
            self.toy.take_screenshot()
        finally:
            self.toy.key_up("Left", "Right")
        dx, dy = self.moved(self.toy.wait_still())

        # At most one frame with only one of them held at each edge of the hold.
        self.assertLessEqual(abs(dx), 2 * ONE_FRAME * 3, f"moved {dx, dy}")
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
    window_manager = True

    def test_the_window_stops_when_the_focus_moves_away_while_a_key_is_held(self):
        toy = self.desktop.start_toy()
        other = self.desktop.start_other_window()
        toy.focus()
        start = toy.wait_still()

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
    window_manager = True
    # Blocks push each other along a whole row or column, so when the left wall sweeps into the
    # crowd even a block far from it drifts a little; one that stayed with the window would
    # have moved as far as the window did.
    DRIFT = 0.25   # of the window's move

    def track(self, move, distance):
        """Moves the settled window `distance` px right with `move` and checks that a block stayed put."""
        toy = self.desktop.start_toy()
        toy.focus()
        before = toy.settle()
        window_before = toy.wait_still()
        # The block furthest from the left wall among those whose full width shows, so that
        # where it is on the screen is known to the pixel.
        candidates = [(colour, box) for colour, box in single_block_boxes(before).items()
                      if box[2] - box[0] == BLOCK_SIZE - 1 and box[0] >= distance + BLOCK_SIZE]
        self.assertTrue(candidates, f"no block to follow in {single_block_boxes(before)}")
        colour, box = max(candidates, key=lambda candidate: candidate[1][0])
        on_screen_before = window_before[0] + box[0]

        move(toy)
        window_after = toy.wait_still()
        after = toy.take_screenshot()

        moved = window_after[0] - window_before[0]
        self.assertGreaterEqual(moved, distance * 3 // 4, f"the window moved {window_before} -> {window_after}")
        found = single_block_boxes(after).get(colour)
        self.assertIsNotNone(found, f"block {colour} is gone")
        # Other blocks may now hide one side of it; its left edge is where one of its sides says.
        lefts = (window_after[0] + found[0], window_after[0] + found[2] - BLOCK_SIZE + 1)
        on_screen_after = min(lefts, key=lambda left: abs(left - on_screen_before))
        self.assertLessEqual(abs(on_screen_after - on_screen_before), self.DRIFT * moved,
                             f"block {colour} moved on the screen from x = {on_screen_before} to "
                             f"{on_screen_after} while the window moved by {moved}")

    def test_blocks_keep_their_place_on_the_screen_when_the_window_is_dragged(self):
        self.track(lambda toy: self.desktop.drag(toy.title_bar_point(), (150, 0)), 150)

    def test_blocks_keep_their_place_on_the_screen_when_the_window_is_steered(self):
        def steer(toy):
            start = toy.position()
            toy.hold_until(["Right"], lambda p: p[0] - start[0] >= 150, "a long move")
        self.track(steer, 150)


if __name__ == "__main__":
    unittest.main()
