"""The Windows executable: its resources, read from the file, and the program running under Wine."""

import io
import os
import struct
import subprocess
import unittest

import pefile
from PIL import Image

from harness.assertions import assert_background_and_blocks_only
from harness.desktop_tests import OnADesktop
from harness.desktops import DesktopTestCase
from harness.paths import WINDOWS_EXE as EXE, WINDOWS_MODAL_LOOPS_TEST
from harness.source import CLIENT_SIZE, TITLE, VERSION
from harness.platforms import WINE_DESKTOPS, test_cases
from harness.wine import WineOnOpenbox, unrandomised, windows_program

ICON_SIZES = [256, 128, 96, 64, 48, 32, 24, 16]
# DLLs every Windows ships; anything else would have to travel with the executable
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "winmm.dll", "msvcrt.dll",
               "advapi32.dll", "opengl32.dll", "ole32.dll", "comdlg32.dll", "ws2_32.dll"}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(pe, kind):
    """{name or id: data} of one resource type, first language of each."""
    found = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == kind:
            for item in entry.directory.entries:
                language = item.directory.entries[0]
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                found[str(item.name) if item.name else item.id] = data
    return found


class ResourcesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(EXE):
            raise AssertionError(f"{EXE} is missing: build it with scripts/build-windows")
        cls.pe = pefile.PE(EXE)

    def test_icon_group_glfw_icon_holds_eight_png_images_from_256_to_16(self):
        groups = resources(self.pe, RT_GROUP_ICON)
        self.assertEqual(["GLFW_ICON"], list(groups))
        group = groups["GLFW_ICON"]
        _, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((1, 8), (kind, count))
        icons = resources(self.pe, RT_ICON)
        sizes = []
        for k in range(count):
            width, height, _, _, _, bits, size, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * k)
            data = icons[number]
            self.assertEqual(b"\x89PNG\r\n\x1a\n", data[:8], f"image {number} is not PNG-compressed")
            self.assertEqual(size, len(data))
            image = Image.open(io.BytesIO(data))
            self.assertEqual(image.width, image.height)
            self.assertEqual(image.width % 256, width)
            self.assertEqual(32, bits)
            sizes.append(image.width)
        self.assertEqual(ICON_SIZES, sizes)

    def test_manifest_asks_for_the_invokers_execution_level(self):
        manifests = resources(self.pe, RT_MANIFEST)
        self.assertEqual([1], list(manifests))
        self.assertIn(b'<requestedExecutionLevel level="asInvoker" uiAccess="false"/>', manifests[1])

    def test_version_is_the_projects_with_the_usual_strings(self):
        # Windows counts a version in four parts, two to a 32-bit word: the project's three and a 0.
        parts = [int(part) for part in VERSION.split(".")] + [0]
        words = ((parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3])
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual(words, (fixed.FileVersionMS, fixed.FileVersionLS))
        self.assertEqual(words, (fixed.ProductVersionMS, fixed.ProductVersionLS))
        strings = {}
        for info in self.pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        self.assertEqual(TITLE, strings.get("ProductName"))
        self.assertEqual("tryumel.exe", strings.get("OriginalFilename"))
        self.assertEqual(".".join(map(str, parts)), strings.get("FileVersion"))
        self.assertEqual(".".join(map(str, parts)), strings.get("ProductVersion"))
        self.assertTrue(strings.get("FileDescription"))

    def test_needs_no_dll_that_windows_does_not_ship(self):
        needed = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertEqual(set(), needed - SYSTEM_DLLS)

    def test_is_a_windowed_program_without_a_console(self):
        self.assertEqual(pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"], self.pe.OPTIONAL_HEADER.Subsystem)


def assert_runs_under_wine(test, toy):
    """Checks the toy's window under Wine: title, size, icon, a screenshot, and closing with 0."""
    test.assertIn(f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"', toy.property("_NET_WM_NAME"))
    test.assertEqual(CLIENT_SIZE, toy.client_geometry()[2:])
    # the icon group reached the window: Wine hands the window's icons on to the desktop
    icon = toy.property("_NET_WM_ICON")
    test.assertIn("Icon (32 x 32)", icon)
    test.assertIn("Icon (16 x 16)", icon)
    toy.focus()
    screenshot = toy.take_screenshot()
    test.assertTrue(os.path.exists(os.path.join(toy.folder, "screenshot000.png")))
    test.assertEqual(CLIENT_SIZE, screenshot.size)
    assert_background_and_blocks_only(test, screenshot, block_colours=1)

    toy.request_close()
    test.assertEqual(0, toy.exit_status(timeout=60))


class WineTest(DesktopTestCase):
    """The executable under Wine, in a private X server with a window manager."""

    desktop_class = WineOnOpenbox

    def test_window_screenshot_and_close_under_wine(self):
        assert_runs_under_wine(self, self.desktop.start_toy())


class NoGraphicsTest(DesktopTestCase):
    """Where no window can be opened, the person is told so in a message box: no console shows
    the library's log to a program started from Windows' desktop."""

    desktop_class = WineOnOpenbox
    ENGLISH = [f"{TITLE} could not open its window", "OpenGL 2.1", "graphics driver"]
    RUSSIAN = [f"{TITLE} не смог открыть своё окно", "OpenGL 2.1", "графический драйвер"]

    def test_without_opengl_2_1_a_message_box_says_what_is_missing_in_the_persons_language(self):
        cases = [
            # (what the computer lacks, how Wine is made to lack it, its language, what the box must say,
            #  the library's reason)
            ("any OpenGL", {"WINEDLLOVERRIDES": "opengl32=d"}, "en_US.UTF-8", self.ENGLISH,
             "WGL: Failed to load opengl32.dll"),
            # graphics that stop at OpenGL 2.0, as Windows' own driverless OpenGL stops at 1.1: the
            # context GLFW asks for cannot be made
            ("OpenGL 2.1", {"MESA_GL_VERSION_OVERRIDE": "2.0"}, "en_US.UTF-8", self.ENGLISH,
             "WGL: Failed to create OpenGL context"),
            ("OpenGL 2.1", {"MESA_GL_VERSION_OVERRIDE": "2.0"}, "ru_RU.UTF-8", self.RUSSIAN,
             "WGL: Failed to create OpenGL context"),
            ("OpenGL 2.1", {"MESA_GL_VERSION_OVERRIDE": "2.0"}, "de_DE.UTF-8", self.ENGLISH,
             "WGL: Failed to create OpenGL context"),
        ]
        for lacking, graphics, language, said, reason in cases:
            with self.subTest(lacking=lacking, language=language):
                env = {**self.desktop.env, **self.desktop.prefix.env, **graphics, "LANG": language, "LC_ALL": language}
                env["WINEDLLOVERRIDES"] = ";".join(filter(None, [self.desktop.prefix.env["WINEDLLOVERRIDES"],
                                                                 graphics.get("WINEDLLOVERRIDES")]))
                log = os.path.join(self.desktop.folder, f"toy-{len(os.listdir(self.desktop.folder))}.txt")
                with open(log, "wb") as out:
                    toy = self.desktop.spawn(unrandomised("wine", EXE), env=env, cwd=self.desktop.folder,
                                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
                # It reads the box, then presses its OK.
                box = subprocess.run(unrandomised("wine", windows_program("message_box"), "60"), env=env,
                                     capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
                if box.returncode != 0:
                    with open(log, encoding="utf-8", errors="replace") as out:
                        said = box.stderr.decode("utf-8", "replace")[-1500:]
                        self.fail(f"no message box of the toy's showed (the reader ended with status "
                                  f"{box.returncode}: {said!r}); other dialogs: "
                                  f"{box.stdout.decode('utf-8', 'replace')!r}; the toy printed:\n{out.read()}")
                status = toy.wait(timeout=60)
                with open(log, encoding="utf-8", errors="replace") as out:
                    output = out.read()

                title, *controls = box.stdout.decode("utf-8").splitlines()
                self.assertEqual(TITLE, title)
                text = max(controls, key=len)
                for words in said:
                    self.assertIn(words, text)
                self.assertEqual(1, status)
                self.assertIn(reason, output)
                self.assertIn("WARNING: SYSTEM: Failed to initialize platform", output)


class ModalLoopMessagesTest(DesktopTestCase):
    """Windows' side of the window as it is, compiled for Windows with the real GLFW, given the
    messages Windows' modal loops give it, with a double of the shell's side that counts what it
    is asked: what no picture of the screen shows, how the frames come from a move and what ends
    a wait between them. (test_windows_desktop judges the loops end to end.)"""

    desktop_class = WineOnOpenbox

    def test_moves_run_the_frames_due_and_the_waits_between_them_end_on_any_message(self):
        if not os.path.exists(WINDOWS_MODAL_LOOPS_TEST):
            raise AssertionError(f"{WINDOWS_MODAL_LOOPS_TEST} is missing: build it with scripts/build-windows")
        ran = subprocess.run(unrandomised("wine", WINDOWS_MODAL_LOOPS_TEST),
                             env={**self.desktop.env, **self.desktop.prefix.env}, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=120)
        results = ran.stdout.splitlines()
        failed = [result for result in results if not result.startswith("ok: ")]
        self.assertTrue(results and not failed and ran.returncode == 0,
                        f"the program ended with status {ran.returncode}:\n{ran.stdout}{ran.stderr[-1500:]}")


# The tests every desktop shares, on Wine on openbox, whose moves of the window openbox answers
# late, and on Wine's virtual desktop.
globals().update(test_cases(__name__, WINE_DESKTOPS, OnADesktop))


if __name__ == "__main__":
    unittest.main()
