"""The README's two commands on a clean Debian 12, as a newcomer meets them: scripts/run installs,
builds and starts the toy, and scripts/test gets through its whole set-up and passes."""

import os
import sys
import unittest

from harness.clean_debian import CleanDebian, cannot_run

SOURCE_DIR = os.environ.get("TRYUMEL_SOURCE_DIR", "../..")
WORK_DIR = os.environ.get("TRYUMEL_FRESH_DIR", "fresh")
CANNOT_RUN_STATUS = 77   # ctest's "skipped", where it may be


def tail(path, lines=60):
    with open(path, encoding="utf-8", errors="replace") as log:
        return "".join(log.readlines()[-lines:])


class FreshDebianTest(unittest.TestCase):

    def test_run_starts_the_toy_and_test_sets_everything_up_and_passes(self):
        os.makedirs(WORK_DIR, exist_ok=True)
        logs = {name: os.path.abspath(os.path.join(WORK_DIR, f"{name}.log")) for name in ("run", "test")}
        with CleanDebian(os.path.join(WORK_DIR, "root"), os.path.abspath(SOURCE_DIR)) as debian:
            # No display: the toy is built and started, says why it has no window, and fails.
            status, seconds = debian.run("scripts/run", logs["run"], timeout=1800)
            print(f"scripts/run: status {status} after {seconds:.0f} s", flush=True)
            with open(logs["run"], encoding="utf-8", errors="replace") as log:
                output = log.read()
            self.assertEqual(1, status, tail(logs["run"]))
            self.assertIn("The DISPLAY environment variable is missing", output)
            self.assertIn("SYSTEM: Failed to initialize platform", output)

            # CI's set-up, every package and every build; then the tests that need no desktop.
            status, seconds = debian.run("scripts/test -L '^(unit|release)$'", logs["test"], timeout=3000,
                                         env={"CI": "true"})
            print(f"scripts/test: status {status} after {seconds:.0f} s", flush=True)
            with open(logs["test"], encoding="utf-8", errors="replace") as log:
                output = log.read()
            self.assertEqual(0, status, tail(logs["test"]))
            self.assertRegex(output, r"100% tests passed, 0 tests failed out of \d+")
            for label in ("unit", "release"):
                self.assertRegex(output, rf"(?m)^{label}\s+=", f"no {label} test ran")


if __name__ == "__main__":
    reason = cannot_run()
    if reason:
        print(f"a clean Debian 12 cannot be made here: {reason}", file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") == "true" else CANNOT_RUN_STATUS)
    unittest.main(verbosity=2)
