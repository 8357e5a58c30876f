"""Prints the Debian packages that the platforms of the named tables of tests/e2e/harness/platforms.py
run ("DESKTOPS", "ENGINES"), one a line, for set-up to install: each platform's `packages`, but
for one that Debian has only from a later release (`debian_from`) than the one given.

Reads the source and imports nothing, as tests/list_tests.py does, so that it runs before any of
what the tests use is installed.

usage: platform_packages.py RELEASE TABLE…
"""

import ast
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from list_tests import HARNESS_ROOT, Source  # noqa: E402

PLATFORMS = os.path.join(HARNESS_ROOT, "harness", "platforms.py")


def packages(release, tables):
    source = Source()
    found = []
    for table in tables:
        where = source.find(PLATFORMS, table)
        if not where or not isinstance(where[1], (ast.Tuple, ast.List)):
            raise SystemExit(f"{PLATFORMS} has no table {table}")
        for platform in source.classes_in(PLATFORMS, where[1]):
            if source.literal(*platform, "debian_from", 0) <= release:
                found += [package for package in source.literal(*platform, "packages", ()) if package not in found]
    return found


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit():
        sys.exit(__doc__.strip().splitlines()[-1])
    print("\n".join(packages(int(sys.argv[1]), sys.argv[2:])))


if __name__ == "__main__":
    main()
