"""The toy on the desktops people use (harness.platforms.DESKTOPS): GNOME's mutter, KDE's KWin, sway
and labwc (from Debian 13 on), each a headless Wayland compositor running the toy in its Xwayland,
GNOME's mutter as an X11 window manager, and openbox; the tests themselves are the ones every
desktop shares (harness.desktop_tests).
"""

import unittest

from harness.desktop_tests import OnADesktop
from harness.platforms import DESKTOPS, test_cases

globals().update(test_cases(__name__, DESKTOPS, OnADesktop))


if __name__ == "__main__":
    unittest.main()
