"""The release as people get it: the Debian package installed with apt and run, the Windows zip and
the installer run under Wine, one version throughout, and the same bytes from a second build."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from xml.etree import ElementTree

import pefile

from harness.browser import Browser, Chromium, PageWindow
from harness.desktops import Openbox
from harness.paths import RELEASE_DIR, REPOSITORY
from harness.processes import NotYet, wait_until
from harness.source import TITLE, VERSION as SOURCE_VERSION
from harness.wine import WineOnOpenbox, WinePrefix, unrandomised
from test_install import read_desktop_entry
from test_windows import RT_MANIFEST, assert_runs_under_wine, resources

SOURCE_DIR = REPOSITORY
VERSION = os.environ.get("TRYUMEL_VERSION", SOURCE_VERSION)
WINDOWS_NAME = f"tryumel-{VERSION}-windows-x86_64"
WINDOWS_FILES = ["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt", "tryumel.exe"]
HOMEPAGE_MISSING = ": url-homepage-missing"   # how AppStream 1.0's validator ends that warning's line
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\tryumel"


def run(args, timeout=300, **options):
    """Runs a command to completion and fails with its output when its status is not 0."""
    result = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} ended with status {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def as_root(args):
    return args if os.geteuid() == 0 else ["sudo", "-n", *args]


# s that apt waits for another package manager, a software updater say, to let go of its lock
APT_LOCK_WAIT = 240


def apt_get(*args, check=True):
    """apt-get as root, asking nothing; with check=False, whatever becomes of it."""
    command = as_root(["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-y", "-q",
                       "-o", f"DPkg::Lock::Timeout={APT_LOCK_WAIT}", *args])
    return run(command) if check else subprocess.run(command, capture_output=True, timeout=300)


def release_file(pattern):
    found = glob.glob(os.path.join(RELEASE_DIR, pattern))
    if len(found) != 1:
        raise AssertionError(f"expected one release file {pattern} in {RELEASE_DIR}, found {found}")
    return found[0]


def deb_fields(deb):
    return dict(re.findall(r"^([\w-]+): (.*)$", run(["dpkg-deb", "-f", deb]).stdout, re.M))


def windows_version(pe):
    """The file version in an executable's version resource, as "1.2.3.4"."""
    fixed = pe.VS_FIXEDFILEINFO[0]
    return ".".join(str(part) for part in (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                           fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF))


def zipped_windows_exe():
    with zipfile.ZipFile(release_file("*-windows-x86_64.zip")) as archive:
        return archive.read(f"{WINDOWS_NAME}/tryumel.exe")


def machine_architecture():
    return run(["dpkg", "--print-architecture"]).stdout.strip()


def release_architectures():
    """The architectures the release holds packages for: this machine's and arm64, unless it was
    made for this machine's alone (TRYUMEL_ARCHITECTURES=native)."""
    if os.environ.get("TRYUMEL_ARCHITECTURES") == "native":
        return [machine_architecture()]
    return sorted({machine_architecture(), "arm64"})


class DebianPackageTest(unittest.TestCase):
    """The package for this machine's architecture, as Debian's checkers see it."""

    architecture = None   # this machine's

    @classmethod
    def setUpClass(cls):
        cls.deb = release_file(f"tryumel_*_{cls.architecture or machine_architecture()}.deb")
        cls.unpacked = tempfile.TemporaryDirectory(prefix="tryumel-deb-")
        run(["dpkg-deb", "-x", cls.deb, cls.unpacked.name])

    @classmethod
    def tearDownClass(cls):
        cls.unpacked.cleanup()

    def path(self, inside):
        return os.path.join(self.unpacked.name, inside.lstrip("/"))

    def appstream_complaints(self):
        """The AppStream validator's errors and warnings on the package's AppStream data, and what
        it said in all."""
        metainfo = glob.glob(self.path("/usr/share/metainfo/*.metainfo.xml"))
        self.assertEqual(1, len(metainfo))
        result = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", "--no-color", metainfo[0]],
                                capture_output=True, text=True, timeout=120)
        complaints = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertTrue(result.returncode == 0 or complaints, result.stdout + result.stderr)
        return complaints, result.stdout + result.stderr

    def test_lintian_pedantic_reports_no_error_and_no_warning(self):
        result = subprocess.run(["lintian", "--pedantic", "--display-info", self.deb], capture_output=True,
                                text=True, timeout=300)

        complaints = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        # Debian 13's lintian runs AppStream 1.0's validator and passes on its one warning that may
        # stand (the next test): a Debian 12 lintian would take an override of it for an error.
        appstream, _ = self.appstream_complaints()
        if appstream and all(line.endswith(HOMEPAGE_MISSING) for line in appstream):
            complaints = [line for line in complaints if "appstream-metadata-validation-failed" not in line]
        self.assertEqual((0, []), (result.returncode, complaints), result.stdout + result.stderr)

    def test_every_lintian_override_says_why_in_a_comment_above_it(self):
        with open(os.path.join(SOURCE_DIR, "debian", "tryumel.lintian-overrides"), encoding="utf-8") as overrides:
            lines = [line.strip() for line in overrides if line.strip()]

        unexplained = [line for previous, line in zip(["", *lines], lines)
                       if not line.startswith("#") and not previous.startswith("#")]
        self.assertEqual([], unexplained)

    def test_the_software_centre_data_desktop_entry_and_manual_page_check_clean(self):
        # AppStream 1.0 (Debian 13) asks for the address of the program's home page, and the toy
        # has none yet: the one warning that may stand. AppStream 0.16 (Debian 12) does not ask.
        complaints, said = self.appstream_complaints()
        self.assertEqual([], [line for line in complaints if not line.endswith(HOMEPAGE_MISSING)], said)
        metainfo = glob.glob(self.path("/usr/share/metainfo/*.metainfo.xml"))
        checks = {
            "desktop-file-validate": ["desktop-file-validate", self.path("/usr/share/applications/tryumel.desktop")],
            "man": ["man", "--warnings", "-E", "UTF-8", "-l", self.path("/usr/share/man/man6/tryumel.6.gz")],
            "man, in Russian": ["man", "--warnings", "-E", "UTF-8", "-l", self.path("/usr/share/man/ru/man6/tryumel.6.gz")],
        }
        for name, command in checks.items():
            with self.subTest(check=name):
                result = subprocess.run(command, capture_output=True, text=True, timeout=120)
                self.assertEqual(0, result.returncode, result.stdout + result.stderr)
                complaints = result.stderr if name.startswith("man") else result.stdout
                self.assertNotRegex(complaints, r"(?m)^[EW]: |warning|error", complaints)
        with open(metainfo[0], encoding="utf-8") as data:
            text = data.read()
        self.assertIn('<launchable type="desktop-id">tryumel.desktop</launchable>', text)
        self.assertTrue(os.path.exists(self.path("/usr/share/icons/hicolor/256x256/apps/tryumel.png")))

    def test_a_russian_reader_meets_the_toy_in_russian_in_the_menu_the_software_centre_and_man(self):
        entry = read_desktop_entry(self.path("/usr/share/applications/tryumel.desktop"))
        self.assertEqual("Двигайте окно стрелками и смотрите, как кувыркаются кубики внутри", entry["Comment[ru]"])
        self.assertEqual("кубики;блоки;игрушка;окно;", entry["Keywords[ru]"])

        metainfo = ElementTree.parse(glob.glob(self.path("/usr/share/metainfo/*.metainfo.xml"))[0]).getroot()
        russian = lambda element: element.get("{http://www.w3.org/XML/1998/namespace}lang") == "ru"
        summaries = {russian(summary): summary.text for summary in metainfo.iter("summary")}
        self.assertEqual("Двигайте окно и смотрите, как кувыркаются кубики внутри", summaries[True])
        paragraphs = metainfo.find("description").findall("p")
        self.assertEqual([False, True, False, True], [russian(p) for p in paragraphs],
                         "each English paragraph followed by its Russian one")
        self.assertEqual({"кубики", "блоки", "игрушка", "окно"},
                         {keyword.text for keyword in metainfo.iter("keyword") if russian(keyword)})

        # man finds the Russian page for a Russian locale, and the English one otherwise, searching
        # the package's pages as it searches the system's, language folders included (which -M
        # would leave out). The locale is named to man: this machine need not have it installed.
        manuals = self.path("/usr/share/man")
        for locale, page in (("ru_RU.UTF-8", "ru/man6/tryumel.6.gz"), ("C.UTF-8", "man6/tryumel.6.gz")):
            with self.subTest(locale=locale):
                found = subprocess.run(["man", "--locale", locale, "-w", "tryumel"], capture_output=True, text=True,
                                       timeout=60, env={**os.environ, "MANPATH": manuals})
                self.assertEqual(os.path.join(manuals, page), found.stdout.strip(), found.stderr)
        shown = subprocess.run(["man", "-E", "UTF-8", "-l", self.path("/usr/share/man/ru/man6/tryumel.6.gz")],
                               capture_output=True, text=True, timeout=60, env={**os.environ, "MANWIDTH": "100"})
        self.assertIn("Окно едет вправо, на 3 пикселя за кадр", shown.stdout)

    def test_static_built_using_names_the_pinned_raylib_and_glfw_sources(self):
        pins = {}
        with open(os.path.join(SOURCE_DIR, "scripts", "lib", "dependencies.pin"), encoding="utf-8") as pinned:
            for line in pinned:
                if line.strip() and not line.startswith("#"):
                    name, _, version, _ = line.split()
                    pins[name] = version

        fields = deb_fields(self.deb)

        named = dict(re.findall(r"([\w.+-]+) \(= ([^)]+)\)", fields["Static-Built-Using"]))
        self.assertEqual(pins, named)


class Arm64DebianPackageTest(DebianPackageTest):
    """The package for arm64, cross-built, as Debian's checkers see it."""

    architecture = "arm64"

    @classmethod
    def setUpClass(cls):
        if cls.architecture not in release_architectures():
            raise unittest.SkipTest("this release was made for this machine's architecture alone")
        super().setUpClass()


def loaded_libraries(ld_debug_output):
    """The shared objects a process loaded, from what LD_DEBUG=files wrote as it ran."""
    return set(re.findall(r"calling init: (/\S+)", ld_debug_output))


def owning_package(path):
    """The installed package that ships a file, under either of its names on a merged /usr."""
    candidates = [path, path[len("/usr"):] if path.startswith("/usr/") else "/usr" + path]
    for candidate in candidates:
        found = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True, timeout=60)
        # Debian 13's libc6 diverts the dynamic loader's old path: dpkg names the diversion
        # first, in lines of its own, and then the package.
        owners = [line for line in found.stdout.splitlines() if not line.startswith("diversion by ")]
        if found.returncode == 0 and owners:
            return owners[0].split(":")[0]
    raise AssertionError(f"no installed package ships {path}")


class InstalledPackageTest(unittest.TestCase):
    """The .deb as a user gets it: installed with apt, which brings what it depends on, run, purged."""

    def setUp(self):
        if os.geteuid() != 0 and shutil.which("sudo") is None:
            self.skipTest("installing a package needs root or sudo")
        # The machine's own architecture's package, or, where TRYUMEL_PACKAGE_ARCHITECTURE names
        # another one that dpkg has as a foreign architecture, that one's, its programs run by
        # the emulator TRYUMEL_EMULATOR names.
        self.architecture = os.environ.get("TRYUMEL_PACKAGE_ARCHITECTURE") or machine_architecture()
        self.emulator = os.environ.get("TRYUMEL_EMULATOR")
        self.deb = os.path.abspath(release_file(f"tryumel_*_{self.architecture}.deb"))

    def test_installs_with_apt_runs_from_the_menu_entry_and_purges_without_a_trace(self):
        shipped = [line.split(maxsplit=5)[5][1:] for line in run(["dpkg-deb", "-c", self.deb]).stdout.splitlines()
                   if not line.startswith("d")]
        apt_get("install", "--no-install-recommends", self.deb)
        self.addCleanup(apt_get, "purge", "tryumel", check=False)
        fields = read_desktop_entry("/usr/share/applications/tryumel.desktop")

        with Openbox() as desktop:
            program = os.path.join("/usr/games", fields["Exec"])
            if self.emulator:
                toy = desktop.start_toy(program=shutil.which(self.emulator), arguments=[program], env={"LD_DEBUG": "files"})
            else:
                toy = desktop.start_toy(program=program, env={"LD_DEBUG": "files"})
            self.assertIn(f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"', toy.property("_NET_WM_NAME"))
            # xprop shows the class's bytes in octal; docks compare them with the entry's
            wm_class = toy.property("WM_CLASS").strip().split(" = ", 1)[1]
            klass = wm_class.split(", ")[1].strip('"').encode("latin-1").decode("unicode_escape")
            self.assertEqual(fields["StartupWMClass"].encode(), klass.encode("latin-1"))
            toy.focus()
            toy.take_screenshot()
            self.assertEqual(["screenshot000.png"], os.listdir(toy.folder))
            toy.request_close()
            self.assertEqual(0, toy.exit_status())
            with open(toy.stderr_path, encoding="utf-8", errors="replace") as trace:
                loaded = loaded_libraries(trace.read())

        # Every library the running toy opened, GL driver and all, came with the package's
        # dependencies: a minimal system gets all of them from installing the package.
        closure = set(re.findall(r"(?m)^(\S+)$", run(["apt-cache", "depends", "--recurse", "--installed",
                                                      "--no-recommends", "--no-suggests", "--no-conflicts",
                                                      "--no-breaks", "--no-replaces", "--no-enhances",
                                                      "tryumel"]).stdout))
        self.assertGreater(len(loaded), 10, "LD_DEBUG showed too few libraries to judge by")
        owners = {owning_package(path) for path in loaded}
        # (a foreign architecture's packages are named with it: "libc6:arm64")
        self.assertEqual(set(), {owner.split(":")[0] for owner in owners} - {name.split(":")[0] for name in closure})

        apt_get("purge", "tryumel")
        status = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", "tryumel"], capture_output=True, text=True)
        self.assertNotIn("installed", status.stdout.replace("not-installed", ""))
        self.assertEqual([], [path for path in shipped if os.path.lexists(path)])


class WindowsZipTest(unittest.TestCase):

    def test_holds_the_stripped_program_its_readme_licence_and_notices_in_one_folder(self):
        with zipfile.ZipFile(release_file("*-windows-x86_64.zip")) as archive:
            names = archive.namelist()
            texts = {name: archive.read(f"{WINDOWS_NAME}/{name}") for name in WINDOWS_FILES if name.endswith(".txt")}
        exe = pefile.PE(data=zipped_windows_exe())

        self.assertEqual([f"{WINDOWS_NAME}/{name}" for name in WINDOWS_FILES], names)
        self.assertEqual((0, 0), (exe.FILE_HEADER.PointerToSymbolTable, exe.FILE_HEADER.NumberOfSymbols),
                         "the executable keeps its symbol table")
        self.assertEqual([], [s.Name for s in exe.sections if s.Name.startswith(b".debug")])
        # The linker writes the commit's date, as SOURCE_DATE_EPOCH gives it, or none at all.
        committed = int(run(["git", "-C", SOURCE_DIR, "log", "-1", "--format=%ct"]).stdout)
        self.assertIn(exe.FILE_HEADER.TimeDateStamp, (0, committed), "the executable carries its link time")
        for name, text in texts.items():
            with self.subTest(file=name):
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), "lines not ended the Windows way")
        with open(os.path.join(SOURCE_DIR, "LICENSE"), "rb") as licence:
            self.assertEqual(licence.read().replace(b"\n", b"\r\n"), texts["LICENSE.txt"])
        notices = texts["THIRD-PARTY-NOTICES.txt"].decode("utf-8")
        self.assertIn("Copyright (c) 2013-2026 Ramon Santamaria (@raysan5)", notices)
        self.assertIn("Copyright (c) 2006-2019 Camilla Löwy", notices)


class WindowsInstallerTest(unittest.TestCase):
    """The installer, in a Wine prefix that the class's tests share: it installs into the prefix,
    the program runs from there and the uninstaller removes it."""

    slots = WineOnOpenbox.slots

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.installer = os.path.abspath(release_file("*-windows-x86_64-setup.exe"))
        cls.prefix = WinePrefix().__enter__()
        cls.addClassCleanup(cls.prefix.close)
        cls.env = {**os.environ, **cls.prefix.env}
        # Wine takes the user's language from the locale, as Windows from its settings, and the
        # files' names are written in the locale's character set: the locales a user would have,
        # built for the test, as this machine need not have them.
        cls.locales = os.path.join(cls.prefix.folder, "locales")
        os.mkdir(cls.locales)
        for name in ("ru_RU", "en_US", "de_DE"):
            built = subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(cls.locales, f"{name}.UTF-8")],
                                   capture_output=True, text=True, timeout=60)
            if built.returncode not in (0, 1):   # 1: built, with warnings
                raise AssertionError(f"localedef failed for {name}: {built.stderr}")

    def locale(self, name):
        """The environment of a user whose Windows speaks the language of locale `name`."""
        return {**self.env, "LOCPATH": self.locales, "LANG": name, "LC_ALL": name}

    def user_folder(self, *parts):
        return os.path.join(glob.glob(os.path.join(self.prefix.folder, "drive_c", "users", os.environ.get("USER", "root")))[0],
                            *parts)

    def uninstall_entry(self):
        """The uninstaller's registration for the user, as reg exports it, or None."""
        exported = os.path.join(self.prefix.folder, "drive_c", "entry.reg")
        result = subprocess.run(unrandomised("wine", "reg", "export", UNINSTALL_KEY, "C:\\entry.reg", "/y"),
                                env=self.env, capture_output=True, timeout=60)
        if result.returncode != 0:
            return None
        with open(exported, encoding="utf-16") as entry:
            return entry.read()

    def test_speaks_russian_to_a_russian_user_and_english_to_others(self):
        captions = {"ru_RU.UTF-8": f"Установка {TITLE}", "en_US.UTF-8": f"{TITLE} Setup",
                    "de_DE.UTF-8": f"{TITLE} Setup"}
        for locale, caption in captions.items():
            with self.subTest(locale=locale), Openbox() as desktop:
                desktop.spawn(unrandomised("wine", self.installer),
                              env={**self.locale(locale), "DISPLAY": desktop.env["DISPLAY"]},
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

                def shown():
                    names = [desktop.x("xdotool", "getwindowname", window, check=False).strip()
                             for window in desktop.x("xdotool", "search", "--onlyvisible", "--name", ".",
                                                     check=False).split()]
                    return caption in names or NotYet(f"windows {names}")

                try:
                    wait_until(shown, 60, f"the installer's window, titled {caption}")
                finally:
                    self.prefix.end_session()   # the installer, left on its first page, with its server

    def test_is_a_64_bit_installer_that_needs_no_administrator(self):
        installer = pefile.PE(self.installer)

        self.assertEqual(pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], installer.FILE_HEADER.Machine)
        manifest = resources(installer, RT_MANIFEST)[1]
        self.assertIn(b'level="asInvoker"', manifest)

    def test_installs_silently_for_the_user_runs_and_uninstalls_without_a_trace(self):
        folder = self.user_folder("AppData", "Local", "Programs", "tryumel")
        shortcut = self.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                                    f"{TITLE}.lnk")

        # A Russian user's Windows: the installer's own strings in Russian.
        run(unrandomised("wine", self.installer, "/S"), env=self.locale("ru_RU.UTF-8"))

        self.assertEqual(sorted([*WINDOWS_FILES, "uninstall.exe"]), sorted(os.listdir(folder)))
        with open(os.path.join(folder, "tryumel.exe"), "rb") as installed:
            self.assertEqual(zipped_windows_exe(), installed.read(), "the installer's program is not the zip's")
        self.assertTrue(os.path.exists(shortcut), f"no Start-menu shortcut {shortcut}")
        entry = self.uninstall_entry()
        self.assertIsNotNone(entry, "the uninstaller is not registered for the user")
        for value in (TITLE, VERSION, "uninstall.exe", "QuietUninstallString", '"Publisher"="авторы tryumel"'):
            self.assertIn(value, entry)

        with WineOnOpenbox(self.prefix) as desktop:
            assert_runs_under_wine(self, desktop.start_toy(windows_exe=os.path.join(folder, "tryumel.exe"),
                                                           installed=True))
        # Wine's own processes that served the toy's window (explorer, its desktop process) outlive
        # the X server they drew on. The uninstaller starts in a session of its own, without a
        # display, as the installer did, rather than beside them.
        self.prefix.end_session()

        run(unrandomised("wine", os.path.join(folder, "uninstall.exe"), "/S"), env=self.locale("ru_RU.UTF-8"))
        # The uninstaller runs on from a copy of itself, so the files go a moment later.
        def removed():
            left = {path: sorted(os.listdir(path)) if os.path.isdir(path) else None
                    for path in (folder, shortcut) if os.path.exists(path)}
            return not left or NotYet(f"still there: {left}; running in the prefix: {self.prefix.running()}")

        wait_until(removed, 60, "the uninstaller to remove the folder and the shortcut")
        self.assertIsNone(self.uninstall_entry(), "the uninstaller left its registration behind")


class WebZipTest(unittest.TestCase):
    engine = Chromium

    def test_is_a_static_site_that_plays_from_any_folder_a_plain_server_serves_and_offline(self):
        name = f"tryumel-{VERSION}-web"
        site = tempfile.mkdtemp(prefix="tryumel-web-zip-")
        self.addCleanup(shutil.rmtree, site, ignore_errors=True)
        with zipfile.ZipFile(release_file("*-web.zip")) as archive:
            names = archive.namelist()
            archive.extractall(site)

        self.assertEqual([f"{name}/{file}" for file in ("LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "favicon.png",
                                                        "icon-192.png", "icon-512.png", "index.html", "index.js",
                                                        "index.wasm", "manifest.webmanifest", "service-worker.js")],
                         names)
        # Served from a folder of a site, not its root, and played again with the network off.
        with Browser(site, self.engine) as browser:
            window = PageWindow(browser, path=f"{name}/")
            window.reopen_offline()
            self.assertEqual(TITLE, browser.evaluate("document.title"))
            window.wait_stepping(60, "the toy to go on stepping")
            self.assertEqual([], browser.call("problems"))


class OneVersionTest(unittest.TestCase):

    def test_every_part_of_the_release_names_the_projects_version(self):
        deb = release_file(f"tryumel_*_{machine_architecture()}.deb")
        with tempfile.TemporaryDirectory(prefix="tryumel-deb-") as unpacked:
            run(["dpkg-deb", "-x", deb, unpacked])
            with open(glob.glob(os.path.join(unpacked, "usr/share/metainfo/*.xml"))[0], encoding="utf-8") as data:
                metainfo = re.search(r'<release version="([^"]+)"', data.read()).group(1)
            manual = run(["zcat", os.path.join(unpacked, "usr/share/man/man6/tryumel.6.gz")]).stdout
            manual = re.search(r'^\.TH \S+ \S+ "[^"]*" "tryumel ([^"]+)"', manual, re.M).group(1)
        changelog = run(["dpkg-parsechangelog", "-l", os.path.join(SOURCE_DIR, "debian", "changelog"),
                         "-S", "Version"]).stdout.strip()
        names = sorted(os.listdir(RELEASE_DIR))
        name_versions = {re.match(r"tryumel[-_](\d+\.\d+\.\d+)", name).group(1) for name in names if name != "SHA256SUMS"}
        debs = [f"tryumel_{deb_fields(deb)['Version']}_{architecture}.deb" for architecture in release_architectures()]
        self.assertEqual(sorted(["SHA256SUMS", *debs, f"{WINDOWS_NAME}.zip", f"{WINDOWS_NAME}-setup.exe",
                                 f"tryumel-{VERSION}-web.zip", f"tryumel-{VERSION}.tar.gz"]), names)

        found = {
            "debian/changelog": changelog.rsplit("-", 1)[0],
            "the .deb's Version": deb_fields(deb)["Version"].rsplit("-", 1)[0],
            "AppStream release": metainfo,
            "manual page": manual,
            "the exe's version resource": windows_version(pefile.PE(data=zipped_windows_exe())),
            "the installer's version resource": windows_version(pefile.PE(release_file("*-setup.exe"))),
            "file names": " ".join(sorted(name_versions)),
        }

        for where, version in found.items():
            with self.subTest(where=where):
                self.assertIn(version, (VERSION, VERSION + ".0"))


def choose_source(pins, mode):
    """Runs set-up's choice of the raylib source with `pins` as the pin file's lines."""
    with tempfile.NamedTemporaryFile("w", suffix=".pin") as pin_file:
        pin_file.write(pins)
        pin_file.flush()
        script = (f'source "{SOURCE_DIR}/scripts/lib/setup.sh"; PINS_FILE="{pin_file.name}"; RefreshSourceLists; '
                  'ChooseSource raylib; echo "$CHOSEN_SOURCE $SOURCE_HASH"')
        return subprocess.run(["bash", "-c", script], env={**os.environ, "TRYUMEL_DEPENDENCIES": mode},
                              capture_output=True, text=True, timeout=300)


class PinnedSourcesTest(unittest.TestCase):
    """Which raylib source set-up and the release build, against the archive as it is today."""

    def test_the_pinned_revision_while_the_archive_holds_it_and_only_a_release_refuses_a_newer_one(self):
        with open(os.path.join(SOURCE_DIR, "scripts", "lib", "dependencies.pin"), encoding="utf-8") as pinned:
            line = next(line for line in pinned if line.startswith("raylib "))
        name, suite, version, digest = line.split()
        gone = f"{name} {suite} {version.split('-')[0]}-0 {digest}\n"   # a revision the archive never held
        tampered = f"{name} {suite} {version} {'0' * 64}\n"
        cases = [
            # the pin file, the mode, the exit status, the source chosen (or None), what set-up says
            (line, "pinned", 0, f"raylib={version}", ""),
            (line, "pinned-only", 0, f"raylib={version}", ""),
            (tampered, "pinned", 1, None, "not the " + "0" * 64),
            (gone, "pinned", 0, "raylib=6.", "warning: the archive no longer holds"),
            (gone, "pinned-only", 1, None, "a release is built only from pinned sources"),
        ]
        for pins, mode, status, chosen, said in cases:
            with self.subTest(pins=pins.strip(), mode=mode):
                result = choose_source(pins, mode)
                self.assertEqual(status, result.returncode, result.stdout + result.stderr)
                if chosen:
                    self.assertTrue(result.stdout.startswith(chosen), result.stdout)
                self.assertIn(said, result.stderr)


def copy_of_the_cache(folder):
    """A copy of set-up's cache of built libraries under another path, sharing its package lists
    and the system that builds for arm64."""
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "tryumel")
    copy = os.path.join(folder, "tryumel")
    os.makedirs(copy)
    for shared in ("apt", "cross"):
        if os.path.exists(os.path.join(cache, shared)):
            os.symlink(os.path.join(cache, shared), os.path.join(copy, shared))
    # (no arm64 libraries where the release is made for this machine's architecture alone)
    for built in ("deps", "deps-windows", "deps-arm64"):
        if os.path.exists(os.path.join(cache, built)):
            shutil.copytree(os.path.join(cache, built), os.path.join(copy, built), symlinks=True)
    return folder


class ReproducibleTest(unittest.TestCase):
    slots = 2   # a build, a job to each of its cores

    def test_a_second_build_elsewhere_and_later_gives_the_same_bytes(self):
        second = tempfile.mkdtemp(prefix="tryumel-release-again-")
        self.addCleanup(shutil.rmtree, second, ignore_errors=True)
        # another build folder, of another length, the libraries in a cache at another path, another umask
        elsewhere = tempfile.mkdtemp(prefix="tryumel-elsewhere-and-deeper-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        cache = copy_of_the_cache(os.path.join(elsewhere, "cache"))

        run([os.path.join(SOURCE_DIR, "scripts", "release"), "--output", second], timeout=1200,
            env={**os.environ, "TMPDIR": elsewhere, "XDG_CACHE_HOME": cache}, preexec_fn=lambda: os.umask(0o002))

        differing = []
        for name in sorted(os.listdir(RELEASE_DIR)):
            with open(os.path.join(RELEASE_DIR, name), "rb") as a, open(os.path.join(second, name), "rb") as b:
                if a.read() != b.read():
                    differing.append(name)
        summaries = [subprocess.run(["diffoscope", "--text", "-", "--max-text-report-size", "20000",
                                     os.path.join(RELEASE_DIR, name), os.path.join(second, name)],
                                    capture_output=True, text=True, timeout=600).stdout
                     for name in differing if name != "SHA256SUMS"]
        self.assertEqual([], differing, "\n".join(summaries))


if __name__ == "__main__":
    unittest.main()
