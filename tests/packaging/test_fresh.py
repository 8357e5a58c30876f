"""The README's two commands on a clean Debian 12 and on a clean Debian 13, as a newcomer meets
them: scripts/run installs, builds and starts the toy, and scripts/test gets through its whole
set-up and passes; and then, in the clean Debian 13, the rest of the suite: the toy on Debian 13's
own desktops, Wine and chromium, and the release made and checked with its tools."""

import glob
import os
import re
import sys
import unittest

from harness.clean_debian import CleanDebian, cannot_run
from harness.paths import RELEASE_DIR, REPOSITORY, built

WORK_DIR = built("TRYUMEL_FRESH_DIR", "build", "fresh")
CANNOT_RUN_STATUS = 77   # ctest's "skipped", where it may be


def tail(path, lines=60):
    with open(path, encoding="utf-8", errors="replace") as log:
        return "".join(log.readlines()[-lines:])


def work_folder(version):
    return os.path.join(WORK_DIR, f"debian{version}")


class FreshDebian:
    """The two commands on a clean Debian `version`; scripts/test runs the tests of `labels`. With
    `kept` the system stays once they have passed, set up, for the rest of the suite to run in."""

    version = None
    labels = None
    kept = False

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

            # CI's set-up, every package and every build; then the tests named.
            status, seconds = debian.run(f"scripts/test -L '^({'|'.join(self.labels)})$'", logs["test"], timeout=3000,
                                         env={"CI": "true"})
            print(f"Debian {self.version}, scripts/test: status {status} after {seconds:.0f} s", flush=True)
            with open(logs["test"], encoding="utf-8", errors="replace") as log:
                output = log.read()
            self.assertEqual(0, status, tail(logs["test"]))
            self.assertRegex(output, r"100% tests passed, 0 tests failed out of \d+")
            for label in self.labels:
                self.assertRegex(output, rf"(?m)^{label}\s+=", f"no {label} test ran")
            debian.keep = self.kept


class FreshDebian12Test(FreshDebian, unittest.TestCase):
    version = 12
    labels = ("unit", "setup", "release")


class FreshDebian13Test(FreshDebian, unittest.TestCase):
    version = 13
    labels = ("unit", "setup", "install")
    kept = True


class FreshDebian13SuiteTest(unittest.TestCase):
    """Every other label in the clean Debian 13 that FreshDebian13Test set up and kept, at the
    suite's own setting for the cores it may use; the system is removed afterwards."""

    # the clean checks themselves, and what the set-up's own run has run
    LEFT_OUT = ("fresh", *FreshDebian13Test.labels)

    def test_the_rest_of_the_suite_passes_and_the_debian_12_package_installs_runs_and_purges(self):
        logs = {name: os.path.abspath(os.path.join(work_folder(13), f"{name}.log")) for name in ("suite", "package")}
        with CleanDebian.again(os.path.join(work_folder(13), "root"), 13) as debian:
            status, seconds = debian.run(f"scripts/test -LE '^({'|'.join(self.LEFT_OUT)})$'", logs["suite"],
                                         timeout=5400, env={"CI": "true"})
            print(f"Debian 13, the rest of the suite: status {status} after {seconds:.0f} s", flush=True)
            # This run's own package, built on this machine's Debian 12, as a Debian 13 user gets it.
            shipped = debian.copy_in(glob.glob(os.path.join(RELEASE_DIR, "tryumel_*.deb")), "/root/debian12-release")
            package_status, _ = debian.run(
                "cd tests/packaging && TRYUMEL_RELEASE_DIR=/root/debian12-release PYTHONPATH=../e2e"
                " python3 -m unittest -v test_release.InstalledPackageTest", logs["package"], timeout=600)
        with open(logs["suite"], encoding="utf-8", errors="replace") as out:
            output = out.read()
        failed = re.findall(r"(?m)^\s*\d+ - (\S+) \(", output.split("The following tests FAILED:")[-1]) \
            if "The following tests FAILED:" in output else []
        self.assertEqual((0, []), (status, failed), f"on Debian 13:\n{tail(logs['suite'])}")
        self.assertRegex(output, r"100% tests passed, 0 tests failed out of \d+")
        self.assertEqual(1, len(shipped), f"this run's release holds {shipped}")
        self.assertEqual(0, package_status, f"Debian 12's package on Debian 13:\n{tail(logs['package'])}")


if __name__ == "__main__":
    reason = cannot_run()
    if reason:
        print(f"a clean Debian cannot be made here: {reason}", file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") == "true" else CANNOT_RUN_STATUS)
    unittest.main(verbosity=2)
