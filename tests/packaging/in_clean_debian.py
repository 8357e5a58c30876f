"""A test of this suite once more in a clean Debian that its check set up and kept
(test_fresh.FreshDebian12Test, FreshDebian13Test), as a test of this run beside the others, on the
cores this run gave it: the test of the same name of that system's own build, run there as its
ctest would run it. Many run in the system at once, so none is run by the system's ctest, whose
logs they would share, and none stops what it did not start.

usage: in_clean_debian.py VERSION TEST       the test of that name, in the clean Debian VERSION
       in_clean_debian.py VERSION -L LABEL   the tests of a label, by the system's ctest (one such run at a time)
       in_clean_debian.py VERSION --remove   removes the kept system, with everything left running in it
"""

import json
import os
import re
import shlex
import subprocess
import sys

from harness.clean_debian import CleanDebian
from test_fresh import CANNOT_RUN_STATUS, NESTED_ENV, work_folder

BUILD = os.path.join(CleanDebian.CHECKOUT, "build")   # the system's build


def run_there(name):
    """In the system: runs its build's test `name` as its ctest would, and ends with its status."""
    listing = subprocess.run(["ctest", "--show-only=json-v1", "-R", f"^{re.escape(name)}$"], cwd=BUILD,
                             capture_output=True, text=True, check=True)
    found = [test for test in json.loads(listing.stdout)["tests"] if test["name"] == name]
    if not found:
        sys.exit(f"the system's build has no test {name}")
    test, = found
    properties = {entry["name"]: entry["value"] for entry in test.get("properties", [])}
    env = dict(os.environ, **dict(setting.split("=", 1) for setting in properties.get("ENVIRONMENT", [])))
    status = subprocess.run(test["command"], cwd=properties.get("WORKING_DIRECTORY", BUILD), env=env).returncode
    sys.exit(CANNOT_RUN_STATUS if status == properties.get("SKIP_RETURN_CODE") else status)


def main(arguments):
    if arguments[:1] == ["--there"]:
        return run_there(arguments[1])
    version, *arguments = arguments
    root = os.path.join(work_folder(version), "root")
    if arguments == ["--remove"]:
        if CleanDebian.kept(root):
            with CleanDebian.again(root, int(version)):
                pass
        return 0
    if not CleanDebian.kept(root):
        print(f"no clean Debian {version} was kept in {root}: its check has not run here", file=sys.stderr)
        return CANNOT_RUN_STATUS
    debian = CleanDebian.again(root, int(version), beside=True)
    if arguments[:1] == ["-L"]:
        command = f"cd {BUILD} && ctest --output-on-failure --no-tests=error -L {shlex.quote(arguments[1])}"
    else:
        command = f"cd tests/packaging && PYTHONPATH=../e2e python3 in_clean_debian.py --there {shlex.quote(arguments[0])}"
    entering = debian.command(command, NESTED_ENV)
    os.execvp(entering[0], entering)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
