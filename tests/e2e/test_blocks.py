"""The blocks in the real program: they settle inside the window and stay there."""

import unittest

from harness.desktops import DesktopTestCase
from harness.pictures import RAYWHITE, SINGLE_BLOCK_COLOURS, changed_share, single_block_boxes
from harness.source import BLOCK_SIZE

FEW_PIXELS = 8


def overhangs(image):
    """How far blocks stick out past the window's edges, where a picture can tell.

    A block that touches an edge shows only its inner part; where background lies right beside
    that part's inner side, the block's inner edge is known and with it how far it sticks out.
    (Where another block lies beside it, that block may hide part of it, and nothing is known.)
    Gives [(colour, edge, pixels out)] for every block whose overhang is known.
    """
    width, height = image.size
    pixels = image.load()

    def background(x, y):
        return 0 <= x < width and 0 <= y < height and pixels[x, y][:3] == RAYWHITE

    def edge_known(colour, cells, beside):
        return any(pixels[x, y][:3] == colour and background(*beside(x, y)) for x, y in cells)

    found = []
    for colour, (x0, y0, x1, y1) in single_block_boxes(image).items():
        name = SINGLE_BLOCK_COLOURS[colour]
        rows = range(y0, y1 + 1)
        columns = range(x0, x1 + 1)
        if x0 == 0 and edge_known(colour, [(x1, y) for y in rows], lambda x, y: (x + 1, y)):
            found.append((name, "left", BLOCK_SIZE - 1 - x1))
        if x1 == width - 1 and edge_known(colour, [(x0, y) for y in rows], lambda x, y: (x - 1, y)):
            found.append((name, "right", x0 + BLOCK_SIZE - width))
        if y0 == 0 and edge_known(colour, [(x, y1) for x in columns], lambda x, y: (x, y + 1)):
            found.append((name, "top", BLOCK_SIZE - 1 - y1))
        if y1 == height - 1 and edge_known(colour, [(x, y0) for x in columns], lambda x, y: (x, y - 1)):
            found.append((name, "floor", y0 + BLOCK_SIZE - height))
    return found


class SettlingTest(DesktopTestCase):

    def test_the_blocks_settle_inside_the_window_and_stay_nearly_still(self):
        toy = self.desktop.start_toy()
        toy.focus()
        placed = toy.take_screenshot()

        settled = toy.settle()

        self.assertGreater(changed_share(placed, settled), 0.1, "the blocks hardly moved from where they were placed")
        found = overhangs(settled)
        self.assertTrue(found, "no block touches an edge with background beside it: nothing to judge by")
        outside = [entry for entry in found if entry[2] > FEW_PIXELS]
        self.assertEqual([], outside, f"blocks sticking out; all edge blocks seen: {found}")


if __name__ == "__main__":
    unittest.main()
