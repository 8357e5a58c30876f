"""Makes and enters Debian systems of this machine's own, for whatever needs one: the arm64 build
system (cross.sh, through the command line below) and the tests' clean Debians
(tests/e2e/harness/clean_debian.py).

A system is made once by mmdebstrap, as root, and kept as a tar file in a cache folder; every use
unpacks a new copy, and commands run in it as root through chroot, in a mount namespace of their
own, so that its mounts reach no other namespace and go when they end.

What of this machine's apt configuration goes in, the one rule for every system: its package
sources (for another release, with that release's codename in place of its own), the keys they
are signed with, and how it fetches: every Acquire setting as apt reads them (its proxies, its
checks of dates, …), but of the index targets only which it turns on or off, since their
definitions are the apt release's own. Never a setting file itself: one that sets Acquire may
set hooks too, which would run in the new system.

usage: debian_system.py tar CACHE NAME SUITE [mmdebstrap options…]
         prints the kept system's tar file, made first when there is none
       debian_system.py enter ROOT [--bind FOLDER | --env NAME=VALUE]… -- COMMAND…
         runs COMMAND in the system unpacked at ROOT, each FOLDER at its own path in it, with the
         environment given alone
"""

import fcntl
import glob
import hashlib
import os
import re
import subprocess
import sys
import tempfile

RECIPE = 1   # raised whenever the way a system is made changes, so that each is made anew


def active_sources():
    """The machine's apt source files that apt reads."""
    return sorted(["/etc/apt/sources.list"] * os.path.exists("/etc/apt/sources.list")
                  + glob.glob("/etc/apt/sources.list.d/*.list") + glob.glob("/etc/apt/sources.list.d/*.sources"))


def key_files(sources):
    """The keyrings the sources are signed with, and apt's own trusted keys."""
    keys = set(glob.glob("/etc/apt/trusted.gpg.d/*")) | {p for p in ["/etc/apt/trusted.gpg"] if os.path.exists(p)}
    for path in sources:
        with open(path, encoding="utf-8", errors="replace") as text:
            keys.update(re.findall(r"(?i)signed-by[:=]\s*(/[^\s\]]+)", text.read()))
    return sorted(path for path in keys if os.path.isfile(path))


def fetch_settings():
    """How this machine's apt fetches, in apt.conf's own syntax: every Acquire setting as apt reads
    them, but of the index targets only whether each is on (this machine's may turn off some that a
    package installed later in the system would turn on: AppStream's, say)."""
    dump = subprocess.run(["apt-config", "dump", "Acquire"], capture_output=True, text=True, check=True).stdout
    switch = re.compile(r"Acquire::IndexTargets::.*::DefaultEnabled ")
    return "".join(line for line in dump.splitlines(keepends=True)
                   if not line.startswith("Acquire::IndexTargets") or switch.match(line))


def this_release():
    """The codename of the Debian release this machine runs."""
    with open("/etc/os-release") as release:
        return re.search(r"(?m)^VERSION_CODENAME=\"?(\w+)", release.read()).group(1)


def sources_for(suite, sources, folder):
    """The machine's source files, rewritten in `folder` for `suite` where it is another release
    than the machine's: bookworm, bookworm-updates and bookworm-security become trixie's."""
    own = this_release()
    if suite == own:
        return sources
    rewritten = []
    for number, path in enumerate(sources):
        with open(path, encoding="utf-8") as text:
            content = re.sub(rf"\b{own}(?=[-\s/]|$)", suite, text.read(), flags=re.M)
        target = os.path.join(folder, f"{number:02}-{os.path.basename(path)}")
        with open(target, "w", encoding="utf-8") as out:
            out.write(content)
        rewritten.append(target)
    return rewritten


def system_tar(cache, name, suite, options=()):
    """The kept system `name` of `suite`, made by mmdebstrap with `options` (its variant, its
    architectures, what it includes, its hooks) from this machine's sources and settings; made
    first when there is none for them, and the older ones of the name removed."""
    sources, settings = active_sources(), fetch_settings()
    mmdebstrap = subprocess.run(["mmdebstrap", "--version"], capture_output=True, text=True, check=True).stdout
    digest = hashlib.sha256("\0".join([str(RECIPE), suite, *options, mmdebstrap, settings]).encode())
    for path in sources + key_files(sources):
        with open(path, "rb") as content:
            digest.update(path.encode() + b"\0" + content.read() + b"\0")
    tar = os.path.join(cache, f"{name}-{digest.hexdigest()[:16]}.tar")
    if os.path.exists(tar):
        return tar
    os.makedirs(cache, exist_ok=True)
    # One maker at a time: whoever wants the same system meanwhile (another test, another run)
    # waits for it, rather than writing the same file or removing it as stale.
    with open(os.path.join(cache, f"{name}.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(tar):
            make_system_tar(tar, name, cache, suite, options, sources, settings)
    return tar


def make_system_tar(tar, name, cache, suite, options, sources, settings):
    for stale in glob.glob(os.path.join(cache, f"{name}-*.tar*")):
        os.remove(stale)
    print(f"tryumel: making the Debian system {name}, once (kept in {cache})", file=sys.stderr, flush=True)
    partial = tar + ".partial"
    with tempfile.TemporaryDirectory(prefix="tryumel-debian-system-") as folder:
        fetching = os.path.join(folder, "fetch-settings")
        with open(fetching, "w", encoding="utf-8") as out:
            out.write(settings)
        command = ["mmdebstrap", "--quiet", "--mode=root", "--format=tar", f"--aptopt={fetching}", *options,
                   suite, partial, *sources_for(suite, sources, folder)]
        made = subprocess.run(command, capture_output=True, text=True, timeout=1800)
    if made.returncode != 0:
        if os.path.exists(partial):
            os.remove(partial)
        raise SystemExit(f"mmdebstrap could not make the Debian system {name}:\n{made.stdout}{made.stderr}")
    os.rename(partial, tar)


def enter_command(root, command, binds=(), mounts=(), env=None):
    """The command line that runs `command` in the system unpacked at `root`: with /proc, /dev and
    a /run of its own, each of `binds` (folder, or (folder, where in the system)) bound in, `mounts`
    (shell commands, "$ROOT" the system) besides, and the environment `env` alone. Makes the
    folders the binds need in the system."""
    steps = ['{ mount --make-rslave / 2>/dev/null || true; }',   # inside a chroot / may be no mount point
             'mount -t proc proc "$ROOT/proc"', 'mount --rbind /dev "$ROOT/dev"', 'mount -t tmpfs run "$ROOT/run"',
             *mounts]
    for bind in binds:
        source, target = (bind, bind) if isinstance(bind, str) else bind
        os.makedirs(os.path.join(root, target.lstrip("/")), exist_ok=True)
        steps.append(f"mount --bind '{source}' \"$ROOT{target}\"")
    inside = ["chroot", root, "env", "-i", *[f"{key}={value}" for key, value in (env or {}).items()], *command]
    # Its mounts are its own: they reach no other namespace, and go when it ends.
    return ["unshare", "--mount", "--propagation", "unchanged", "env", f"ROOT={root}", "sh", "-c",
            " && ".join(steps) + ' && exec "$@"', "mounts", *inside]


def main(arguments):
    if len(arguments) >= 4 and arguments[0] == "tar":
        _, cache, name, suite, *options = arguments
        print(system_tar(cache, name, suite, options))
    elif len(arguments) >= 4 and arguments[0] == "enter" and "--" in arguments:
        split = arguments.index("--")
        root, rest, command = arguments[1], arguments[2:split], arguments[split + 1:]
        pairs = list(zip(rest[::2], rest[1::2]))
        binds = [value for option, value in pairs if option == "--bind"]
        env = dict(value.split("=", 1) for option, value in pairs if option == "--env")
        os.execvp("unshare", enter_command(root, command, binds, env=env))
    else:
        sys.exit(__doc__.strip().split("\n\n")[-1])


if __name__ == "__main__":
    main(sys.argv[1:])
