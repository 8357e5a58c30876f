"""How set-up fails: every way it can end says what failed, and none ends without a word.

The set-up functions run here as the scripts run them, but against stand-ins for apt and dpkg on
the PATH, which answer as a machine would whose package sources name no Debian archive, whose
apt fails, whose package manager is held by a software updater, or whose archive lacks a source
package. Nothing on the machine is installed, locked or changed.
"""

import os
import re
import subprocess
import tempfile
import textwrap
import unittest

SOURCE_DIR = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SETUP = os.path.join(SOURCE_DIR, "scripts", "lib", "setup.sh")

# apt-get as a machine with working package sources answers, but for the calls a case changes.
# Every call is written to apt-get.calls, a line each.
APT_GET = """\
#!/bin/bash
echo "$*" >>"$STUBS/apt-get.calls"
for argument in "$@"; do
    case "$argument" in
        indextargets) {indextargets} ;;
        update) {update} ;;
        install) {install} ;;
        satisfy) {satisfy} ;;
        source) {source} ;;
    esac
done
exit 0
"""
WORKS = "exit 0"
ONE_ARCHIVE = "echo http://archive.example/debian/; exit 0"
LOCK = "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (unattended-upgr)"
HELD_TWICE = (f'n=$(cat "$STUBS/held" 2>/dev/null || echo 0); echo $((n + 1)) >"$STUBS/held"; '
              f'[ "$n" -ge 2 ] && exit 0; echo "{LOCK}" >&2; echo "E: Unable to lock directory /var/lib/apt/lists/" >&2; exit 100')
HELD_FOR_GOOD = f'echo "{LOCK}" >&2; exit 100'
# The lock held twice, as apt says so in the language it is run in: Russian, unless told otherwise.
LOCK_RU = "E: Не удалось получить доступ к файлу блокировки /var/lib/apt/lists/lock. Он удерживается процессом 4242"
HELD_TWICE_IN_ITS_LANGUAGE = (f'n=$(cat "$STUBS/held" 2>/dev/null || echo 0); echo $((n + 1)) >"$STUBS/held"; '
                              f'[ "$n" -ge 2 ] && exit 0; case "${{LC_ALL:-$LANG}}" in ru*) echo "{LOCK_RU}" >&2 ;; '
                              f'*) echo "{LOCK}" >&2 ;; esac; exit 100')
DEBIAN_12 = """\
    PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
    ID=debian
    VERSION_ID="12"
    VERSION_CODENAME=bookworm
    """


class SetUpFailureTest(unittest.TestCase):

    def run_setup(self, script, apt_get=None, files=None, env=None):
        """Runs `script` after sourcing the set-up, with stand-ins for apt-get (its answers by
        subcommand), dpkg-query and dpkg-checkbuilddeps (nothing installed), sudo and sleep (no
        wait); returns the result. `files` are written into the folder the script runs in first;
        `env` is added to its environment, which has the C locale."""
        folder = tempfile.TemporaryDirectory(prefix="tryumel-setup-")
        self.addCleanup(folder.cleanup)
        stubs = os.path.join(folder.name, "stubs")
        os.mkdir(stubs)
        answers = {"indextargets": ONE_ARCHIVE, "update": WORKS, "install": WORKS, "satisfy": WORKS, "source": WORKS,
                   **(apt_get or {})}
        apt_get_stub = APT_GET
        for subcommand, answer in answers.items():
            apt_get_stub = apt_get_stub.replace(f"{{{subcommand}}}", answer)
        commands = {
            "apt-get": apt_get_stub,
            "dpkg-query": "#!/bin/sh\nexit 1\n",
            "dpkg-checkbuilddeps": "#!/bin/sh\nexit 1\n",
            "sudo": '#!/bin/sh\nexec "$@"\n',
            "sleep": "#!/bin/sh\nexit 0\n",
        }
        for name, text in commands.items():
            path = os.path.join(stubs, name)
            with open(path, "w") as stub:
                stub.write(text)
            os.chmod(path, 0o755)
        for name, text in (files or {}).items():
            with open(os.path.join(folder.name, name), "w") as out:
                out.write(textwrap.dedent(text))
        env = {"PATH": f"{stubs}:/usr/bin:/bin", "HOME": folder.name, "XDG_CACHE_HOME": os.path.join(folder.name, "cache"),
               "STUBS": stubs, "LC_ALL": "C.UTF-8", "SETUP": SETUP, **(env or {})}
        result = subprocess.run(["bash", "-c", f'set -euo pipefail; source "{SETUP}"; {script}'], cwd=folder.name,
                                env=env, capture_output=True, text=True, timeout=60)
        calls = os.path.join(stubs, "apt-get.calls")
        result.apt_calls = []
        if os.path.exists(calls):
            with open(calls) as lines:
                result.apt_calls = lines.read().splitlines()
        return result

    def assertFailsSaying(self, result, *said):
        self.assertNotEqual(0, result.returncode, f"ended well:\n{result.stderr}")
        for words in said:
            self.assertIn(words, result.stderr)

    def test_each_failure_of_apt_says_what_failed_and_ends_the_set_up(self):
        cases = [
            ("no Debian archive in apt's sources", "RefreshSourceLists", {"indextargets": WORKS},
             ["found no Debian archive in this machine's apt configuration"]),
            ("apt cannot update", "InstallPackages cmake",
             {"update": "echo \"E: The repository 'http://archive.example/debian bookworm Release' does not "
                        "have a Release file.\" >&2; exit 100"},
             ["does not have a Release file", "apt-get update failed: check the machine's Debian package sources"]),
            ("apt cannot install", "InstallPackages cmake",
             {"install": 'echo "E: Unable to locate package cmake" >&2; exit 100'},
             ["Unable to locate package cmake", "could not install cmake"]),
            ("apt cannot install the build dependencies", "InstallBuildDepends",
             {"satisfy": 'echo "E: Unable to satisfy dependencies" >&2; exit 100'},
             ["Unable to satisfy dependencies", "could not install the build dependencies: cmake, "]),
            ("another package manager holds the lists for good", "InstallPackages cmake", {"update": HELD_FOR_GOOD},
             ["waiting for another package manager to finish: " + LOCK.removeprefix("E: "),
              "apt-get update failed"]),
            ("the source package is not in the archive",
             'mkdir -p "$CACHE_ROOT"; BuildSourcePackage raylib=9.9 "" "$PWD/prefix" linux',
             {"source": 'echo "E: Unable to find a source package for raylib=9.9" >&2; exit 100'},
             ["Unable to find a source package", "could not fetch the source package raylib=9.9"]),
            ("neither the pinned revision nor any other is in the archive", "ChooseSource raylib", {},
             ["apt knows no source package raylib in unstable"]),
        ]
        for name, script, apt_get, said in cases:
            with self.subTest(name):
                self.assertFailsSaying(self.run_setup(script, apt_get), *said)

    def test_a_command_that_fails_unexpectedly_says_which_and_where_even_in_a_command_substitution(self):
        cases = [
            ("a command", "found=$(grep -c nothing /dev/null)", "'grep -c nothing /dev/null' failed with status 1 ("),
            ("a pipeline", "found=$(grep -c nothing /dev/null | sort)",
             "a pipeline ending in 'sort' failed: its commands ended with statuses 1 0 ("),
        ]
        for name, lookup, said in cases:
            with self.subTest(name):
                result = self.run_setup(f"Lookup() {{ local found; {lookup}; echo $found; }}; Lookup; echo went on")
                self.assertFailsSaying(result, said)
                self.assertNotIn("went on", result.stdout)
                self.assertEqual(1, result.stderr.count("failed"), result.stderr)
        # The script's own status is the failing command's, for whatever ran it to tell failures apart.
        result = self.run_setup('Run() { sh -c "exit 3"; }; Run; echo went on')
        self.assertFailsSaying(result, "'sh -c \"exit 3\"' failed with status 3 (")
        self.assertEqual(3, result.returncode)

    def test_installs_the_build_dependencies_debian_control_names_but_the_packagings_own(self):
        with open(os.path.join(SOURCE_DIR, "debian", "control"), encoding="utf-8") as control:
            field = re.search(r"^Build-Depends:(.*?)^\S", control.read(), re.M | re.S).group(1)
        named = [entry.split()[0] for entry in field.split(",") if entry.strip()]
        result = self.run_setup("InstallBuildDepends && echo installed")
        self.assertEqual(0, result.returncode, result.stderr)
        satisfy, = [call for call in result.apt_calls if " satisfy " in f" {call} "]
        for package in named:
            with self.subTest(package):
                if package.startswith("debhelper"):
                    self.assertNotIn(package, satisfy, "playing needs no packaging tools")
                else:
                    self.assertIn(package, satisfy.split("satisfy", 1)[1])
        self.assertIn("DPkg::Lock::Timeout=", satisfy, "the install does not wait for dpkg's lock")

    def test_waits_for_another_package_manager_to_let_go_of_apt_and_says_so_once(self):
        # Whatever language the person's own apt speaks, the wait knows its lock message.
        cases = [("in the C locale", HELD_TWICE, {}),
                 ("for a Russian user", HELD_TWICE_IN_ITS_LANGUAGE,
                  {"LC_ALL": "ru_RU.UTF-8", "LANG": "ru_RU.UTF-8", "LANGUAGE": "ru"})]
        for name, held, env in cases:
            with self.subTest(name):
                result = self.run_setup("InstallPackages cmake && echo installed", {"update": held}, env=env)
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertIn("installed", result.stdout)
                self.assertEqual(1, result.stderr.count("waiting for another package manager to finish"), result.stderr)
                install, = [call for call in result.apt_calls if " install " in f" {call} "]
                self.assertIn("DPkg::Lock::Timeout=", install, "the install does not wait for dpkg's lock either")

    def test_on_a_release_it_is_not_made_for_it_says_so_once_and_goes_on(self):
        cases = [
            # (the system, its os-release, what it is called in the warning; None where none is due)
            ("Debian 12", DEBIAN_12, None),
            ("Ubuntu", 'PRETTY_NAME="Ubuntu 24.04.1 LTS"\nID=ubuntu\nVERSION_CODENAME=noble\n', "Ubuntu 24.04.1 LTS"),
            ("a Debian that names no codename", 'PRETTY_NAME="Debian GNU/Linux trixie/sid"\nID=debian\n',
             "Debian GNU/Linux trixie/sid"),
            ("a codename inside a supported one's",
             DEBIAN_12.replace("VERSION_CODENAME=bookworm", "VERSION_CODENAME=worm"), "Debian GNU/Linux 12 (bookworm)"),
            ("a system that says nothing", "", "a system that does not say what it is"),
        ]
        for name, os_release, called in cases:
            with self.subTest(name):
                # once for a script and the scripts it starts, which inherit the word that it was said
                nested = 'bash -c \'source "$SETUP"; OS_RELEASE=$PWD/os-release; CheckRelease\''
                result = self.run_setup('OS_RELEASE=$PWD/os-release; unset TRYUMEL_RELEASE_WARNED; CheckRelease; '
                                        f'CheckRelease; {nested}; echo went on', files={"os-release": os_release})
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertIn("went on", result.stdout)
                warnings = [line for line in result.stderr.splitlines() if "warning: set-up is made for" in line]
                if called is None:
                    self.assertEqual([], warnings)
                else:
                    self.assertEqual([f"tryumel: warning: set-up is made for Debian 12 (bookworm) and Debian 13 "
                                      f"(trixie), and this is {called}; going on"], warnings)


if __name__ == "__main__":
    unittest.main()
