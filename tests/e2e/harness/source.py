"""What the tests read from the toy's source and its build instead of typing it a second time: the
window's title and size, the steering steps, the blocks' size and palette and the background
behind them, the version. A change in one place then cannot leave a test asserting the old value.

The colours are raylib's named ones, which the source names and raylib's header defines: the
header is the one the build was configured with, read once a test asks for a colour (a test of
an installed package, with no build beside it, asks for none). Uses paths.
"""

import functools
import os
import re

from .paths import BUILD_DIR, in_repository


def _read(*parts):
    with open(in_repository(*parts), encoding="utf-8") as source:
        return source.read()


def _integer(text, name):
    return int(re.search(rf"\b{name}\s*=\s*(\d+)\s*;", text).group(1))


_SHELL = _read("src", "shell", "shell.h")
_STEERING = _read("src", "shell", "window.cpp")
_BLOCKS = _read("src", "blocks", "blocks.h")

TITLE = re.search(r'\bWINDOW_TITLE\s*=\s*"([^"]+)"', _SHELL).group(1)
CLIENT_SIZE = (_integer(_SHELL, "SCREEN_WIDTH"), _integer(_SHELL, "SCREEN_HEIGHT"))
TARGET_FPS = _integer(_SHELL, "TARGET_FPS")
STEER_STEP = (_integer(_STEERING, "STEER_STEP_X"), _integer(_STEERING, "STEER_STEP_Y"))   # px a step
BLOCK_SIZE = _integer(_BLOCKS, "BLOCK_SIZE")
BLOCK_COUNT = _integer(_BLOCKS, "BLOCK_COUNT")
VERSION = re.search(r"^project\(tryumel VERSION ([0-9.]+)\b", _read("CMakeLists.txt"), re.M).group(1)

# The palette's colour names, in order: block k wears the colour k, the palette repeating past its end.
PALETTE_NAMES = re.findall(r"\b[A-Z]+\b", re.search(r"blockPalette\[PALETTE_SIZE\]\s*=\s*\{([^}]*)\}",
                                                    _read("src", "blocks", "blocks.cpp")).group(1))


def _raylib_header():
    """raylib.h as the build found it: beside the CMake package files it was configured with."""
    cache = os.path.join(BUILD_DIR, "CMakeCache.txt")
    try:
        with open(cache, encoding="utf-8") as settings:
            package = re.search(r"^raylib_DIR:\w+=(.+)$", settings.read(), re.M)
    except FileNotFoundError:
        package = None
    if not package:
        raise AssertionError(f"{cache} names no raylib: build the project first (scripts/test builds it)")
    prefix = os.path.dirname(os.path.dirname(os.path.dirname(package.group(1))))
    with open(os.path.join(prefix, "include", "raylib.h"), encoding="utf-8") as header:
        return header.read()


@functools.cache
def _colours():
    """(the background, {name: colour} of the palette), each colour (r, g, b): opaque, all of them."""
    header = _raylib_header()

    def colour(name):
        found = re.search(rf"^#define {name}\s+CLITERAL\(Color\)\{{\s*(\d+),\s*(\d+),\s*(\d+),\s*255\s*\}}",
                          header, re.M)
        if not found:
            raise AssertionError(f"raylib's header defines no opaque colour {name}")
        return tuple(int(channel) for channel in found.groups())

    background = re.search(r"ClearBackground\((\w+)\)", _read("src", "shell", "frame.cpp")).group(1)
    return colour(background), {name: colour(name) for name in PALETTE_NAMES}


def __getattr__(name):
    """BACKGROUND, what the toy clears each frame to, and PALETTE, {name: colour}."""
    if name == "BACKGROUND":
        return _colours()[0]
    if name == "PALETTE":
        return _colours()[1]
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
