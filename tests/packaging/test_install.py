"""Installing the toy for a Linux desktop: the binary, its desktop entry and its themed icons."""

import configparser
import os
import subprocess
import tempfile
import unittest

from PIL import Image

from harness.source import TITLE

BUILD_DIR = os.environ.get("TRYUMEL_BUILD_DIR", "build")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
THEME_SIZES = [16, 24, 32, 48, 64, 96, 128, 256]


def read_desktop_entry(path):
    """The [Desktop Entry] group of a desktop entry, its keys as written."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


class InstallTest(unittest.TestCase):

    def setUp(self):
        prefix = tempfile.TemporaryDirectory(prefix="tryumel-install-")
        self.addCleanup(prefix.cleanup)
        self.prefix = prefix.name
        result = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", self.prefix],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)

    def test_the_binary_goes_to_bin(self):
        binary = os.path.join(self.prefix, "bin", "tryumel")
        self.assertTrue(os.access(binary, os.X_OK), f"{binary} is missing or not executable")

    def test_the_manual_page_and_the_software_centre_data_go_where_their_readers_look(self):
        # what they say is checked on the release's Debian package, which installs them the same way
        for path in ("share/man/man6/tryumel.6", "share/man/ru/man6/tryumel.6",
                     "share/metainfo/org.tryumel.tryumel.metainfo.xml"):
            with self.subTest(path=path):
                with open(os.path.join(self.prefix, path), encoding="utf-8") as installed:
                    self.assertIn("1.0.0", installed.read())

    def test_the_desktop_entry_is_valid_and_names_the_toy_its_icon_and_category(self):
        entry = os.path.join(self.prefix, "share", "applications", "tryumel.desktop")

        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=60)

        self.assertEqual((0, ""), (result.returncode, result.stdout + result.stderr))
        fields = read_desktop_entry(entry)
        self.assertEqual(TITLE, fields["Name"])
        self.assertEqual("tryumel", fields["Icon"])
        self.assertEqual("tryumel", fields["Exec"])
        self.assertEqual(TITLE, fields["StartupWMClass"], "docks would not match the window to the entry")
        self.assertIn("Game", fields["Categories"].split(";"))
        self.assertTrue(fields.get("Comment"))

    def test_the_icons_go_into_the_hicolor_theme_at_every_size(self):
        for size in THEME_SIZES:
            with self.subTest(size=size):
                path = os.path.join(self.prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps", "tryumel.png")
                with Image.open(path) as icon:
                    self.assertEqual(("PNG", (size, size)), (icon.format, icon.size))


if __name__ == "__main__":
    unittest.main()
