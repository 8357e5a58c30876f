"""The toy's behaviour on a desktop, written once and run on each: the tests that every desktop
class shares, mixed into a test case of each (harness.desktops.DesktopTestCase).

Desktops treat a program's own moves of its window differently: some carry them out anywhere, some
keep the window on the screen, some refuse them. On each, the blocks must answer the window's real
motion only, and the window must never seem stuck. Positions are read from the X server. Uses
processes, source, pictures, desktops and assertions.
"""

import time

from .assertions import (assert_background_and_blocks_only, assert_block_keeps_its_screen_place,
                         assert_keys_move_by_their_steps, assert_pile_still)
from .desktops import DesktopTestCase, Moves
from .processes import NotYet, wait_until
from .source import CLIENT_SIZE, TITLE

PAST_THE_EDGE = 2.0   # s to hold a key toward an edge that holds the window back
A_FEW_FRAMES = 3       # frames shown after a key's press: the toy has seen it and acted on it
MINIMIZED = 1.0        # s a window stays minimized before it is restored


def only_where_moves_are(*kinds):
    """Marks a test for desktops that do one of `kinds` with the toy's own moves; on the others it
    is skipped before the toy starts."""
    def mark(test):
        test.moves_kinds = kinds
        return test
    return mark


def open_toy(test, **options):
    """Starts the toy on the test case's desktop, with the desktop's start_toy `options`, and
    gives it the keyboard; returns the toy and where its window came to stand: where the toy asked
    for it, or, on a desktop that refuses the toy's moves or places new windows itself, where that
    desktop left it."""
    toy = test.desktop.start_toy(**options)
    toy.focus()
    placed = test.desktop_class.moves == Moves.REFUSED or test.desktop_class.places_new_windows
    return toy, toy.wait_still() if placed else toy.wait_opened()


class OnADesktop:
    """The toy's behaviour on a desktop, the same on each: mixed into a DesktopTestCase whose
    `desktop_class` is the desktop (platforms.test_cases). A test marked for the desktops that do
    some things with a program's own moves of its window (their `moves`) is skipped on the others."""

    test_case = DesktopTestCase
    platform_attribute = "desktop_class"
    case_name = ""   # a desktop's cases are named after the desktop alone: GnomeTest

    def setUp(self):
        kinds = getattr(getattr(self, self._testMethodName), "moves_kinds", None)
        moves = self.desktop_class.moves
        if kinds and moves not in kinds:
            self.skipTest(f"{self.desktop_class.name} {moves.value}")
        super().setUp()
        self.toy, self.start = open_toy(self)

    def test_the_window_has_its_title_and_size_and_f12_saves_the_blocks(self):
        self.assertIn(f'"{TITLE}"', self.toy.property("_NET_WM_NAME"))
        self.assertEqual(CLIENT_SIZE, self.toy.client_geometry()[2:])

        image = self.toy.take_screenshot()

        self.assertEqual(CLIENT_SIZE, image.size)
        assert_background_and_blocks_only(self, image)

    @only_where_moves_are(Moves.ANYWHERE, Moves.CLAMPED)
    def test_the_keys_move_the_window_by_exactly_their_steps(self):
        assert_keys_move_by_their_steps(self, self.toy, ("Right", "Down", "Left", "Up"))

    @only_where_moves_are(Moves.CLAMPED)
    def test_at_the_screen_edge_nothing_piles_up_and_the_opposite_key_moves_back_at_once(self):
        width = self.desktop.screen_size()[0]
        _, right, _, _ = self.desktop.frame_extents(self.toy.window)
        steps = self.toy.steps_taken()
        self.toy.key_down("Right")
        try:
            def at_the_edge():
                now = self.toy.position()
                return now if now[0] + CLIENT_SIZE[0] + right >= width else NotYet(
                    f"at {now}, {self.toy.steps_taken() - steps} steps since the press")

            edge = wait_until(at_the_edge, 20, "the window to reach the screen's right edge", interval=0)
            reached = time.monotonic()
            self.assertEqual(width, edge[0] + CLIENT_SIZE[0] + right, f"held at {edge}, not at the screen's edge")
            pushed = self.toy.settle()
            time.sleep(max(0.0, reached + PAST_THE_EDGE - time.monotonic()))
            self.assertEqual(edge, self.toy.position())
        finally:
            self.toy.key_up("Right")
        # Pushed toward the edge, blocks are shoved only by moves that happen: none here, so
        # letting go changes nothing.
        time.sleep(0.3)   # 36 frames for a wrong shove to show: the interval under test
        released = self.toy.take_screenshot()
        assert_pile_still(self, pushed, released, "when Right was let go")

        # A few frames after the press the toy has asked to move back; once the desktop has
        # handled that, however late a busy one does, the window must be back from the edge. A
        # record that ran on past the edge would have asked for a place beyond it, for seconds.
        self.toy.key_down("Left")
        try:
            self.toy.wait_for_frames(A_FEW_FRAMES, self.toy.steps_taken(), "pressing Left")
            self.desktop.requests_handled(self.toy.window)
            back = self.toy.position()
            self.assertLess(back[0], edge[0], f"Left left the window at {back}, a few frames after it was pressed")
        finally:
            self.toy.key_up("Left")

    @only_where_moves_are(Moves.REFUSED)
    def test_where_moves_are_refused_held_keys_leave_the_window_and_the_blocks_alone(self):
        before = self.toy.settle()

        self.toy.key_down("Right", "Down")
        try:
            held = self.toy.positions_during(PAST_THE_EDGE)
        finally:
            self.toy.key_up("Right", "Down")

        self.assertEqual({self.start}, held)
        after = self.toy.take_screenshot()
        assert_pile_still(self, before, after, "while Right and Down were held")

    def test_minimizing_or_leaving_the_workspace_and_coming_back_moves_neither_window_nor_blocks(self):
        def minimize_and_restore():
            self.desktop.minimize(self.toy.window)
            time.sleep(MINIMIZED)   # the interval under test, not a wait for anything
            self.desktop.restore(self.toy.window)

        events = {"minimized and restored": minimize_and_restore,
                  "another workspace and back": lambda: self.desktop.visit_another_workspace(self.toy.window)}
        for name, event in events.items():
            with self.subTest(event=name):
                before, place = self.toy.settle(), self.toy.position()
                event()
                # A person clicks, and saves a picture of, a window they see again: once the toy
                # has shown it a frame or more. Wine shrinks a minimized window's drawing surface to
                # one pixel (a workspace left behind minimizes it, to Wine) and gives it its size
                # back when it shows again; the software renderer then makes the frame's buffers
                # anew, and the library's screenshot reads them after the frame went to the screen.
                # F12 handled in the very event poll that showed the window reads new buffers:
                # black. And Wine on openbox restores the window it took for minimized only once
                # openbox has shown it again, which on a busy machine came after the click: its
                # restore then left the keyboard's focus on none of the windows.
                self.toy.wait_for_frames(A_FEW_FRAMES, self.toy.steps_taken(), f"the window was {name}")
                self.toy.focus()
                after = self.toy.settle()
                self.assertEqual(place, self.toy.position(), f"{name}: the window is elsewhere")
                assert_pile_still(self, before, after, f"once {name}")

    def test_blocks_keep_their_place_on_the_screen_when_the_desktop_moves_the_window(self):
        # The blocks that the left wall sweeps along push the ones ahead of them across the whole
        # row, so in a crowded pile even the furthest block drifts with the window a little. It
        # must stay nearer its place on the screen (a drift of 0) than the window's (1).
        assert_block_keeps_its_screen_place(
            self, self.toy, lambda toy: self.desktop.move_window(toy.window, (150, 0)), 150, drift=0.5)
