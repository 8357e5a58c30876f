"""Where the things the tests use are: the repository's own files, and what a build made of them.

Everything is found from the repository's root, wherever a test runs from. ctest tells each test
where the build put what it made (TRYUMEL_BINARY and the like); a test run by hand looks where
scripts/test builds it. Uses nothing else of the harness.
"""

import os

REPOSITORY = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))


def in_repository(*parts):
    """A path inside the repository."""
    return os.path.join(REPOSITORY, *parts)


def built(variable, *default):
    """What a build made: where the environment variable says, or `default` in the repository."""
    return os.path.abspath(os.environ.get(variable) or in_repository(*default))


TRYUMEL = built("TRYUMEL_BINARY", "build", "tryumel")
FRAME_WATCH = built("TRYUMEL_FRAME_WATCH", "build", "bench", "frameWatch")
WINDOWS_EXE = built("TRYUMEL_WINDOWS_BINARY", "build-windows", "tryumel.exe")
# The Windows tests' program of the window's messages, built beside the executable.
WINDOWS_MODAL_LOOPS_TEST = os.path.join(os.path.dirname(WINDOWS_EXE), "modalLoopsTest.exe")
WEB_SITE = built("TRYUMEL_WEB_SITE", "build-web")
BUILD_DIR = built("TRYUMEL_BUILD_DIR", "build")
RELEASE_DIR = built("TRYUMEL_RELEASE_DIR", "dist")
