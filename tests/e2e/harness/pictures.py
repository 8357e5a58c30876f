"""The toy's colours, and where its blocks show in a picture of its window.

Pictures are PIL images of the window's client area. The colours are the source's (source).
"""

import functools
import statistics

from PIL import ImageChops, ImageMath

from . import source
from .source import BLOCK_COUNT, PALETTE_NAMES


def __getattr__(name):
    """RAYWHITE, what the toy clears each frame to, by the name the source gives it; PALETTE,
    {name: colour}; SINGLE_BLOCK_COLOURS, {colour: name} of the colours one block alone wears, each
    of which therefore shows one block. Read from the source once asked for (source)."""
    if name == "RAYWHITE":
        return source.BACKGROUND
    if name == "PALETTE":
        return source.PALETTE
    if name == "SINGLE_BLOCK_COLOURS":
        return _colour_tables()[0]
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def block_shift(before, after):
    """How far the blocks moved between two pictures, (dx, dy) in px: the median over the blocks of
    a colour of their own. A shove of the window moves every block; a block that slips off another
    in a settled pile moves on its own, and the median passes it over."""
    boxes_before, boxes_after = single_block_boxes(before), single_block_boxes(after)
    shifts = []
    for colour in boxes_before.keys() & boxes_after.keys():
        (x0, y0, x1, y1), (u0, v0, u1, v1) = boxes_before[colour], boxes_after[colour]
        # Another block may have come to hide one side of it; the other side tells.
        shifts.append((min(u0 - x0, u1 - x1, key=abs), min(v0 - y0, v1 - y1, key=abs)))
    if not shifts:
        raise AssertionError(f"no block shows in both pictures: {boxes_before} -> {boxes_after}; the most "
                             f"common colours {most_common_colours(before)} -> {most_common_colours(after)}")
    return statistics.median(dx for dx, _ in shifts), statistics.median(dy for _, dy in shifts)


def changed_share(before, after):
    """The share of pixels that differ between two pictures of the same size."""
    difference = ImageChops.difference(before.convert("RGB"), after.convert("RGB")).convert("L")
    return 1.0 - difference.histogram()[0] / (difference.width * difference.height)


@functools.cache
def _colour_tables():
    """The single-block colours, and the tables that look for them eight at a time: for each group
    of eight, a table per channel gives, for each value, the set of the group's colours with that
    value in that channel, as bits."""
    worn = [PALETTE_NAMES[block % len(PALETTE_NAMES)] for block in range(BLOCK_COUNT)]
    single = {source.PALETTE[name]: name for name in PALETTE_NAMES if worn.count(name) == 1}
    groups = [list(single)[first:first + 8] for first in range(0, len(single), 8)]
    tables = [[[sum(1 << k for k, colour in enumerate(group) if colour[channel] == value) for value in range(256)]
               for channel in range(3)] for group in groups]
    return single, groups, tables


BIT_TABLES = [[255 if value & (1 << k) else 0 for value in range(256)] for k in range(8)]


def _bits_in_all(r, g, b):
    """The bits that all three 32-bit pictures have, as an 8-bit picture."""
    if hasattr(ImageMath, "lambda_eval"):   # Pillow 10.3 on: its eval goes in Pillow 12
        return ImageMath.lambda_eval(lambda a: a["convert"](a["r"] & a["g"] & a["b"], "L"), r=r, g=g, b=b)
    return ImageMath.eval("convert(r & g & b, 'L')", r=r, g=g, b=b)


def single_block_boxes(image):
    """{colour: (x0, y0, x1, y1)}: where each single-block colour shows, inclusive bounds."""
    # In PIL's own loops, not pixel by pixel in Python, which is several times slower: settling
    # takes two pictures a second for a quarter of a minute in every test that waits for a pile.
    # The bits that all three channels' tables give a pixel name its colour.
    channels = image.convert("RGB").split()
    boxes = {}
    _, groups, channel_tables = _colour_tables()
    for group, tables in zip(groups, channel_tables):
        r, g, b = (channel.point(table).convert("I") for channel, table in zip(channels, tables))
        shared = _bits_in_all(r, g, b)
        for k, colour in enumerate(group):
            box = shared.point(BIT_TABLES[k]).getbbox()
            if box:
                boxes[colour] = (box[0], box[1], box[2] - 1, box[3] - 1)
    return boxes


def most_common_colours(image, count=4):
    """[(pixel count, (r, g, b, a)), …] of the most common colours of a picture, the commonest first."""
    return sorted(image.getcolors(maxcolors=image.width * image.height), reverse=True)[:count]


def colours_in(image):
    """{(r, g, b): pixel count} of an RGBA image, with every pixel's alpha checked opaque."""
    counts = {}
    for count, (r, g, b, a) in image.getcolors(maxcolors=image.width * image.height):
        assert a == 255, f"pixel ({r}, {g}, {b}) has alpha {a}"
        counts[(r, g, b)] = counts.get((r, g, b), 0) + count
    return counts
