"""The toy on the desktops people use: GNOME's mutter, KDE's KWin, sway and labwc (from Debian 13
on), each a headless Wayland compositor running the toy in its Xwayland, GNOME's mutter as an X11 window manager, and openbox;
the tests themselves are the ones every desktop shares (harness.desktop_tests).
"""

import unittest

from harness.compositors import Kwin, Labwc, Mutter, Sway
from harness.desktop_tests import OnADesktop
from harness.desktops import DesktopTestCase, MutterOnX11, Openbox


class GnomeTest(OnADesktop, DesktopTestCase):
    desktop_class = Mutter


class KdeTest(OnADesktop, DesktopTestCase):
    desktop_class = Kwin


class SwayTest(OnADesktop, DesktopTestCase):
    desktop_class = Sway


class LabwcTest(OnADesktop, DesktopTestCase):
    desktop_class = Labwc


class GnomeOnXorgTest(OnADesktop, DesktopTestCase):
    desktop_class = MutterOnX11


class OpenboxTest(OnADesktop, DesktopTestCase):
    desktop_class = Openbox


if __name__ == "__main__":
    unittest.main()
