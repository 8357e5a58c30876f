"""Checks that tests of several kinds share: on a desktop, under Wine and in a browser.

Uses pictures, source and toy; the window checked is a toy.Toy or a browser.PageWindow.
"""

from . import pictures
from .pictures import block_shift, colours_in, single_block_boxes
from .source import BLOCK_SIZE, STEER_STEP
from .toy import STEERING_KEYS

PILE_CREEP = 5   # px a settled pile may drift by in the seconds a test watches it
# The toy's px a steering key is held for, at any scale: 20 steps across, 30 down. The step is
# read off the positions seen meanwhile, as what all their distances from the start are whole
# multiples of; a read of the window's place (an xwininfo) may take two of the toy's frames on a
# busy machine, so it takes reads enough that some fall an odd number of steps apart.
STEERED_DISTANCE = 60


def assert_background_and_blocks_only(test, picture, block_colours=5):
    """Checks that a picture of the window shows the background and at least `block_colours` of
    the blocks' colours, and no colour besides; returns {colour: pixel count}."""
    colours = colours_in(picture)
    palette = set(pictures.PALETTE.values())
    test.assertEqual(set(), set(colours) - {pictures.RAYWHITE, *palette}, "colours neither background nor block")
    test.assertIn(pictures.RAYWHITE, colours)
    test.assertGreaterEqual(len(set(colours) & palette), block_colours,
                            f"too few block colours in {sorted(colours)}")
    return colours


def assert_keys_move_by_their_steps(test, toy, keys, scale=1):
    """Holds each of the toy's steering `keys` in turn, for as many steps at any `scale`, and checks
    that every move of the window seen while it was held is made of whole steps of that key's: of
    the toy's pixels, each `scale` screen pixels a side."""
    for key in keys:
        across, down = STEERING_KEYS[key]
        step = (abs(across) * STEER_STEP[0] * scale, abs(down) * STEER_STEP[1] * scale)
        with test.subTest(key=key):
            seen_step, seen = toy.steps_while_held(key, distance=STEERED_DISTANCE * scale)
            test.assertEqual(step, seen_step, f"{key} moved the window through {seen}")


def assert_pile_still(test, before, after, when):
    """Checks that the blocks as a whole stayed put between two pictures.

    A settled pile still creeps a pixel or two in a few seconds, as its blocks jostle; a move that
    never happened shoves it by tens of pixels at an edge, by hundreds where every move is refused.
    """
    shift = block_shift(before, after)
    test.assertLessEqual(max(map(abs, shift)), PILE_CREEP, f"the blocks moved by {shift} {when}: "
                         f"{single_block_boxes(before)} -> {single_block_boxes(after)}")


def assert_block_keeps_its_screen_place(test, toy, move, distance, drift=0.25, picture=None, scale=1):
    """Moves the settled window about `distance` px right with move(toy); checks a block stayed put.

    Blocks push each other along a whole row or column, so when the left wall sweeps into the crowd
    even a block far from it drifts a little: up to `drift` of the window's move. One that stayed
    with the window would have moved as far as the window did. The picture after the move is the
    toy's own screenshot, or picture(toy) where given, in the toy's pixels, each `scale` screen
    pixels a side; the window's moves are the screen's. Returns that picture.
    """
    toy.focus()
    before = toy.settle()
    window_before = toy.wait_still()
    # The blocks whose full width shows, so that where they are on the screen is known to the
    # pixel, and far enough from the left wall that it does not reach them.
    candidates = [(colour, box) for colour, box in single_block_boxes(before).items()
                  if box[2] - box[0] == BLOCK_SIZE - 1 and box[0] >= distance / scale + BLOCK_SIZE]
    test.assertTrue(candidates, f"no block to follow in {single_block_boxes(before)}")

    move(toy)
    window_after = toy.wait_still()
    if picture:
        after = picture(toy)
    else:
        toy.focus()
        after = toy.take_screenshot()

    moved = window_after[0] - window_before[0]
    test.assertGreaterEqual(moved, distance * 3 // 4, f"the window moved {window_before} -> {window_after}")
    # The one furthest from the left wall that still shows: blocks drawn later may now cover
    # another one whole.
    shown = single_block_boxes(after)
    followed = [(colour, box) for colour, box in sorted(candidates, key=lambda c: -c[1][0]) if colour in shown]
    test.assertTrue(followed, f"every block followed is hidden: {single_block_boxes(before)} -> {shown}, "
                              f"the window {window_before} -> {window_after}")
    colour, box = followed[0]
    on_screen_before = window_before[0] + box[0] * scale
    found = shown[colour]
    # Other blocks may now hide one side of it; its left edge is where one of its sides says.
    lefts = (window_after[0] + found[0] * scale, window_after[0] + (found[2] - BLOCK_SIZE + 1) * scale)
    on_screen_after = min(lefts, key=lambda left: abs(left - on_screen_before))
    test.assertLessEqual(abs(on_screen_after - on_screen_before), drift * moved,
                         f"block {colour} moved on the screen from x = {on_screen_before} to "
                         f"{on_screen_after} while the window moved by {moved}")
    return after
