"""The README's two commands on a clean Debian 12 and on a clean Debian 13, as a newcomer meets
them: scripts/run installs, builds and starts the toy, and scripts/test gets through its whole
set-up and passes."""

import os
import sys
import unittest

from harness.clean_debian import CleanDebian, cannot_run
from harness.paths import REPOSITORY, built

WORK_DIR = built("TRYUMEL_FRESH_DIR", "build", "fresh")
CANNOT_RUN_STATUS = 77   # ctest's "skipped", where it may be


def tail(path, lines=60):
    with open(path, encoding="utf-8", errors="replace") as log:
        return "".join(log.readlines()[-lines:])


class FreshDebian:
    """The two commands on a clean Debian `version`; scripts/test runs the tests of `labels`."""

    version = None
    labels = None

    def test_run_starts_the_toy_and_test_sets_everything_up_and_passes(self):
        work = os.path.join(WORK_DIR, f"debian{self.version}")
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


class FreshDebian12Test(FreshDebian, unittest.TestCase):
    version = 12
    labels = ("unit", "setup", "release")


class FreshDebian13Test(FreshDebian, unittest.TestCase):
    version = 13
    labels = ("unit", "setup", "install")


if __name__ == "__main__":
    reason = cannot_run()
    if reason:
        print(f"a clean Debian cannot be made here: {reason}", file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") == "true" else CANNOT_RUN_STATUS)
    unittest.main(verbosity=2)
