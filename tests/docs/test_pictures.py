"""The README's pictures: made anew from the current program by the script that made the committed
ones, and those still showing what the program draws."""

import os
import shutil
import sys
import tempfile
import unittest

from PIL import Image, ImageChops, ImageSequence

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness.paths import in_repository  # noqa: E402
from harness.pictures import RAYWHITE  # noqa: E402

sys.path.insert(0, in_repository("scripts", "lib"))
import pictures  # noqa: E402

COMMITTED = in_repository("docs", "pictures")
BUDGET = 300 * 1024   # bytes the pictures may take together: small enough to keep in the repository
REMAKE = "remake them with scripts/make-pictures"


def frames(path):
    with Image.open(path) as image:
        return [frame.convert("RGB") for frame in ImageSequence.Iterator(image)]


def colours(images):
    return {colour for image in images for _, colour in image.getcolors(image.width * image.height)}


def window_box(frame):
    """Where the toy's window shows on the desktop: the box of its background's pixels."""
    difference = ImageChops.difference(frame, Image.new("RGB", frame.size, RAYWHITE)).convert("L")
    return difference.point(lambda value: 255 if value == 0 else 0).getbbox()


class PicturesTest(unittest.TestCase):

    def test_the_script_makes_them_from_the_toy_and_the_committed_ones_show_what_it_draws(self):
        folder = tempfile.mkdtemp(prefix="tryumel-pictures-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        pictures.make_pictures(folder)
        made = {name: frames(os.path.join(folder, name)) for name in (pictures.ANIMATION, pictures.STILL)}
        committed = {name: frames(os.path.join(COMMITTED, name)) for name in made}

        animation = made[pictures.ANIMATION]
        places = {window_box(frame)[:2] for frame in animation}
        self.assertGreater(len(places), 10, f"the window hardly moved in the animation: it showed at {places}")
        for name in made:
            with self.subTest(name):
                self.assertEqual(committed[name][0].size, made[name][0].size,
                                 f"the committed {name} is another size: {REMAKE}")
                for where in (folder, COMMITTED):
                    size = os.path.getsize(os.path.join(where, name))
                    self.assertLess(size, BUDGET / 2, f"{os.path.join(where, name)} takes {size} bytes")

        # The stills are the toy's own pictures, its colours alone; every block shows in some frame
        # of an animation, though one may hide another in a still.
        drawn, shown = colours(made[pictures.STILL]), colours(committed[pictures.STILL])
        self.assertEqual(set(), drawn - colours(committed[pictures.ANIMATION] + committed[pictures.STILL]),
                         f"the toy draws colours the committed pictures do not show: {REMAKE}")
        self.assertEqual(set(), shown - colours(animation + made[pictures.STILL]),
                         f"the committed pictures show colours the toy no longer draws: {REMAKE}")


if __name__ == "__main__":
    unittest.main()
