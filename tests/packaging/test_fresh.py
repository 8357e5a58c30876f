"""The README's two commands on a clean Debian 12 and on a clean Debian 13, as a newcomer meets
them: scripts/run installs, builds and starts the toy, and scripts/test gets through its whole
set-up and passes; and then, as tests of their own beside the others (in_clean_debian.py), in the
clean Debian 12 the release made and checked with its tools, and in the clean Debian 13 the rest of
the suite: the toy on Debian 13's own desktops, Wine, and chromium, Firefox and WebKitGTK, and the
release."""

import glob
import os
import subprocess
import sys
import unittest

from harness.clean_debian import CleanDebian, cannot_run
from harness.paths import FRAME_WATCH, RELEASE_DIR, REPOSITORY, built

WORK_DIR = built("TRYUMEL_FRESH_DIR", "build", "fresh")
CANNOT_RUN_STATUS = 77   # ctest's "skipped", where it may be
# CI's settings for the suite's runs in a clean system: nothing left out, and the toy built for the
# machine's own architecture alone, as the arm64 build is the machine's own run's to prove (its
# system, made anew in each clean system, would add minutes and 400 MB of downloads to each).
NESTED_ENV = {"CI": "true", "TRYUMEL_ARCHITECTURES": "native"}
MACHINE_ARCHITECTURE = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                                      check=True).stdout.strip()


def tail(path, lines=60):
    with open(path, encoding="utf-8", errors="replace") as log:
        return "".join(log.readlines()[-lines:])


def work_folder(version):
    return os.path.join(WORK_DIR, f"debian{version}")


class FreshDebian:
    """The two commands on a clean Debian `version`; scripts/test runs the tests of `labels`. The
    system stays once they have passed, set up, for the suite's tests there to run in."""

    version = None
    labels = None

    def test_run_starts_the_toy_and_test_sets_everything_up_and_passes(self):
        work = work_folder(self.version)
        os.makedirs(work, exist_ok=True)
        logs = {name: os.path.abspath(os.path.join(work, f"{name}.log")) for name in ("run", "test")}
        with CleanDebian(os.path.join(work, "root"), REPOSITORY, self.version) as debian:
            # No display: the toy is built and started, says why it has no window, and fails.
            status, seconds = debian.run("scripts/run", logs["run"], timeout=1800)
            print(f"Debian {self.version}, scripts/run: status {status} after {seconds:.0f} s", flush=True)
            with open(logs["run"], encoding="utf-8", errors="replace") as log:
                output = log.read()
            self.assertEqual(1, status, tail(logs["run"]))
            self.assertIn("The DISPLAY environment variable is missing", output)
            self.assertIn("SYSTEM: Failed to initialize platform", output)

            # CI's set-up, every package and every build, for this machine's architecture (the
            # machine's own run proves the arm64 build); then the tests named.
            status, seconds = debian.run(f"scripts/test -L '^({'|'.join(self.labels)})$'", logs["test"], timeout=3000,
                                         env=NESTED_ENV)
            print(f"Debian {self.version}, scripts/test: status {status} after {seconds:.0f} s", flush=True)
            with open(logs["test"], encoding="utf-8", errors="replace") as log:
                output = log.read()
            self.assertEqual(0, status, tail(logs["test"]))
            self.assertRegex(output, r"100% tests passed, 0 tests failed out of \d+")
            for label in self.labels:
                self.assertRegex(output, rf"(?m)^{label}\s+=", f"no {label} test ran")
            debian.keep = True


class FreshDebian12Test(FreshDebian, unittest.TestCase):
    version = 12
    labels = ("unit", "setup")


class FreshDebian13Test(FreshDebian, unittest.TestCase):
    version = 13
    labels = ("unit", "setup", "install")


class Debian12PackageOnDebian13Test(unittest.TestCase):
    """This run's own Debian package, built on this machine's Debian 12, as a Debian 13 user gets it:
    in the clean Debian 13 that FreshDebian13Test set up and kept, beside the rest of the suite
    running there (in_clean_debian.py)."""

    def test_installs_runs_and_purges(self):
        log = os.path.abspath(os.path.join(work_folder(13), "package.log"))
        with CleanDebian.again(os.path.join(work_folder(13), "root"), 13, beside=True) as debian:
            shipped = debian.copy_in(glob.glob(os.path.join(RELEASE_DIR, f"tryumel_*_{MACHINE_ARCHITECTURE}.deb")),
                                     "/root/debian12-release")
            self.assertEqual(1, len(shipped), f"this run's release holds {shipped}")
            status, _ = debian.run(
                "cd tests/packaging && TRYUMEL_RELEASE_DIR=/root/debian12-release PYTHONPATH=../e2e"
                " python3 -m unittest -v test_release.InstalledPackageTest", log, timeout=600)
        self.assertEqual(0, status, f"Debian 12's package on Debian 13:\n{tail(log)}")


class Arm64PackageTest(unittest.TestCase):
    """This run's arm64 package on a clean Debian 12 that has arm64 as a foreign architecture:
    installed from its file with apt, which brings its arm64 dependencies, Mesa among them, started
    from its menu entry's command under qemu-user, and purged without a trace. (An arm64 system of
    its own would run its own package scripts only where the kernel hands arm64 programs to qemu,
    which is the machine's setting to make, not a test's.)"""

    def test_installs_with_apt_runs_from_the_menu_entry_under_emulation_and_purges_without_a_trace(self):
        work = work_folder("12-arm64")
        os.makedirs(work, exist_ok=True)
        logs = {name: os.path.abspath(os.path.join(work, f"{name}.log")) for name in ("setup", "package")}
        with CleanDebian(os.path.join(work, "root"), REPOSITORY, 12, part="arm64") as debian:
            shipped = debian.copy_in(glob.glob(os.path.join(RELEASE_DIR, "tryumel_*_arm64.deb")), "/root/arm64-release")
            self.assertEqual(1, len(shipped), f"this run's release holds {shipped}")
            # What the test itself needs, for this machine's architecture: the desktop, qemu, and
            # this run's frame watch, with the X libraries it is built on.
            watch, = debian.copy_in([FRAME_WATCH], "/root/bench")
            status, _ = debian.run(
                "dpkg --add-architecture arm64 && apt-get update -q && DEBIAN_FRONTEND=noninteractive"
                " apt-get install -y -q --no-install-recommends python3 python3-pil python3-pefile xvfb xauth"
                " xdotool x11-utils openbox wmctrl libxdamage1 qemu-user-static", logs["setup"], timeout=1800)
            self.assertEqual(0, status, tail(logs["setup"]))
            status, _ = debian.run(
                "cd tests/packaging && TRYUMEL_RELEASE_DIR=/root/arm64-release TRYUMEL_PACKAGE_ARCHITECTURE=arm64"
                f" TRYUMEL_EMULATOR=qemu-aarch64-static MESA_GL_VERSION_OVERRIDE=3.1 TRYUMEL_FRAME_WATCH={watch}"
                " PYTHONPATH=../e2e"
                " python3 -m unittest -v test_release.InstalledPackageTest", logs["package"], timeout=900)
            self.assertEqual(0, status, tail(logs["package"]))


if __name__ == "__main__":
    reason = cannot_run()
    if reason:
        print(f"a clean Debian cannot be made here: {reason}", file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") == "true" else CANNOT_RUN_STATUS)
    unittest.main(verbosity=2)
