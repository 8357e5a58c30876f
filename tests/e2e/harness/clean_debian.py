"""A clean Debian 12 or 13 in a folder, as a newcomer's machine is: a minbase system made by
mmdebstrap from this machine's own package sources, with no compiler and no test framework in it.
A release other than the machine's own comes from the same archives, its sources those of the
machine with the release's codename in place of the machine's.

The system is made and entered by scripts/lib/debian_system.py, as the arm64 build system is,
with what that says of this machine's apt (its sources and their keys, how it fetches); npm's
settings and the certificate authorities come in too, for the registries. The minbase system is
made once for each set of sources and kept as a tar file, and the packages apt downloads in it are
kept, both in the project's cache folder; every use unpacks a new copy. Commands run in it as
root through chroot, in a mount namespace of their own, so its mounts go when they end, and
whatever they leave running is stopped by its process id. Two clean systems of one release take
turns with its part of the cache, unless one keeps a part of its own.

Needs root, unshare and chroot. Uses paths and processes.
"""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from .paths import in_repository
from .processes import stop_process, wait_until

sys.path.insert(0, in_repository("scripts", "lib"))
import debian_system  # noqa: E402

RELEASES = {12: "bookworm", 13: "trixie"}   # Debian's version: its codename
CACHE = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "tryumel", "clean-debian")
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
HOME = "/root"
# What of this process's environment reaches a command in the system: how to reach the registries.
PASSED_ON = ("http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY",
             "NODE_EXTRA_CA_CERTS")
CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def cannot_run():
    """Why a clean Debian cannot be made and entered here, or None when it can."""
    if os.geteuid() != 0:
        return "a clean Debian is made and entered as root"
    for tool in ("mmdebstrap", "unshare", "chroot", "mount"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "mount", "-t", "tmpfs", "probe", "/mnt"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        return f"this machine lets no process mount in a namespace of its own: {probe.stderr.strip()}"
    return None


def _npm_settings():
    """npm's user and global configuration files on this machine."""
    found = [os.path.expanduser("~/.npmrc")]
    if shutil.which("npm"):
        global_config = subprocess.run(["npm", "config", "get", "globalconfig"], capture_output=True, text=True)
        found.append(global_config.stdout.strip())
    return [path for path in found if path and os.path.isfile(path)]


def _copy_in(root, path):
    """Copies a file of this machine to the same path in the system at `root`."""
    target = os.path.join(root, path.lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy2(path, target)


def minbase_tar(suite):
    """The kept minbase system of `suite` for this machine's sources, made first when there is none."""
    return debian_system.system_tar(CACHE, f"{suite}-minbase", suite, ["--variant=minbase"])


def processes_inside(root):
    """The ids of the processes whose root folder is `root`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/root") == root:
                    found.append(int(entry))
            except OSError:
                pass   # gone already, or a kernel thread
    return found


class CleanDebian:
    """A new copy of the minbase system of Debian `version` (12 or 13) in `folder`, with a copy of
    the checkout's tracked files as they stand in the work tree, its git history included, at
    /root/tryumel. As a context manager it is unpacked on entering and removed on leaving, unless
    `keep` has been set by then: then it stays for a later one made with `again` to enter. With
    `part`, the packages apt downloads in it are kept apart from the release's others, so that it
    runs beside them."""

    CHECKOUT = "/root/tryumel"

    def __init__(self, folder, checkout, version=12, part=None):
        self.root = os.path.realpath(folder)
        self.checkout = checkout
        self.keep = False
        self.beside = False
        self.made = checkout is None   # a system made before, entered again
        self.suite = RELEASES[version]
        # Debian 12's parts of the cache keep the names they had before there was a Debian 13; a
        # system for a use of its own (`part`) keeps its downloads apart, to run beside the others.
        self.cache_suffix = ("" if version == 12 else f"-{self.suite}") + (f"-{part}" if part else "")
        # the .deb files apt downloads, kept between runs
        self.archives = os.path.join(CACHE, f"archives{self.cache_suffix}")

    @classmethod
    def again(cls, folder, version, beside=False):
        """The clean system that one made earlier kept in `folder`, as it was left; removed on
        leaving, with everything left running in it. Entered `beside` other commands running in
        it, it stops only what its own commands started, and stays."""
        if not cls.kept(folder):
            raise AssertionError(f"no clean Debian {version} was kept in {folder}")
        debian = cls(folder, None, version)
        debian.beside = debian.keep = beside
        return debian

    @classmethod
    def kept(cls, folder):
        """Whether a clean system was kept in `folder`."""
        return os.path.isdir(os.path.join(folder, cls.CHECKOUT.lstrip("/")))

    def __enter__(self):
        # One clean system of a release at a time uses its part of the cache: apt in each would
        # lock the other's packages out.
        os.makedirs(CACHE, exist_ok=True)
        self.lock = open(os.path.join(CACHE, f"lock{self.cache_suffix}"), "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        if self.made:
            return self
        tar = minbase_tar(self.suite)
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        subprocess.run(["tar", "-xf", tar, "-C", self.root], check=True)
        for path in ("/etc/resolv.conf", "/etc/hosts", CA_BUNDLE, *_npm_settings()):
            _copy_in(self.root, path)
        # A system thrown away after its check has no use for dpkg's syncing of every file it
        # unpacks, to survive a power cut, as Debian's own container images have none: without
        # it the set-up's installing takes an eighth less.
        with open(os.path.join(self.root, "etc/dpkg/dpkg.cfg.d/unsafe-io"), "w", encoding="ascii") as settings:
            settings.write("force-unsafe-io\n")
        self._trust_this_machines_authorities()
        self._copy_checkout()
        os.makedirs(os.path.join(self.archives, "partial"), exist_ok=True)
        return self

    def __exit__(self, *exc):
        if not self.beside:
            self.stop_everything_inside()
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)
        self.lock.close()

    def _trust_this_machines_authorities(self):
        """Each authority of this machine's bundle as a local one, which Debian's ca-certificates
        keeps in the bundle whenever it writes it anew."""
        with open(CA_BUNDLE, encoding="ascii", errors="replace") as bundle:
            certificates = re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", bundle.read(), re.S)
        folder = os.path.join(self.root, "usr/local/share/ca-certificates/this-machine")
        os.makedirs(folder, exist_ok=True)
        for number, certificate in enumerate(certificates):
            with open(os.path.join(folder, f"{number:03}.crt"), "w", encoding="ascii") as out:
                out.write(certificate + "\n")

    def _copy_checkout(self):
        target = os.path.join(self.root, self.CHECKOUT.lstrip("/"))
        subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", self.checkout, target], check=True)
        tracked = subprocess.run(["git", "-C", self.checkout, "ls-files", "-z"], capture_output=True, check=True).stdout
        for name in filter(None, tracked.decode().split("\0")):
            source = os.path.join(self.checkout, name)
            if os.path.isfile(source) and not os.path.islink(source):
                shutil.copy2(source, os.path.join(target, name))

    def copy_in(self, paths, folder):
        """Copies files of this machine into `folder` of the system; returns the paths there."""
        inside = os.path.join(self.root, folder.lstrip("/"))
        os.makedirs(inside, exist_ok=True)
        for path in paths:
            shutil.copy2(path, inside)
        return [os.path.join(folder, os.path.basename(path)) for path in paths]

    def command(self, command, env=None):
        """The command line that runs the shell command `command` as root in the checkout, with the
        environment a login there has, and `env`."""
        environment = {"PATH": PATH, "HOME": HOME, "LANG": "C.UTF-8", "TERM": "dumb"}
        environment.update({name: os.environ[name] for name in PASSED_ON if name in os.environ})
        environment.update(env or {})
        return debian_system.enter_command(
            self.root, ["bash", "-c", f"cd {self.CHECKOUT} && {command}"], env=environment,
            binds=[(self.archives, "/var/cache/apt/archives")],
            mounts=['mount -t sysfs sysfs "$ROOT/sys"', 'mount -t tmpfs shm "$ROOT/dev/shm"'])

    def run(self, command, log, timeout, env=None):
        """Runs the shell command `command` as root in the checkout, its output into the file `log`;
        returns its exit status and how many seconds it took. Then everything left running in the
        system is stopped, unless it was entered beside other commands: then what this one started."""
        started = time.monotonic()
        with open(log, "wb") as out:
            process = subprocess.Popen(self.command(command, env), stdout=out, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL, start_new_session=self.beside)
            try:
                status = process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                status = None
            finally:
                if self.beside:
                    stop_process(process, group=True)
                else:
                    self.stop_everything_inside()
        return status, time.monotonic() - started

    def stop_everything_inside(self, grace=5):
        """Stops every process left running in the system (daemons its tests started, a wineserver)."""
        for pid in processes_inside(self.root):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            wait_until(lambda: not processes_inside(self.root), grace, "the clean system's processes to end", 0.1)
        except AssertionError:
            for pid in processes_inside(self.root):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            wait_until(lambda: not processes_inside(self.root), grace, "the clean system's processes to die", 0.1)
