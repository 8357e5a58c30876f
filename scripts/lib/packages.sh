# Every Debian package the scripts install, in one place, and installing them.

# What the toy is built with is what debian/control's Build-Depends name (BuildDepends): CMake,
# Python with PIL to draw the icons, and the X and OpenGL headers GLFW is built against. Besides:
# the compilers and dpkg's tools, with xz-utils and the archive's keys to fetch and unpack Debian's
# source packages of raylib and GLFW.
BUILD_TOOLS=(build-essential xz-utils debian-archive-keyring)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
# The web build: Debian's emscripten, which runs its tools with node.
WEB_PACKAGES=(emscripten)
# What a release is made with besides: Debian's packaging tools (dpkg-buildpackage insists on
# build-essential), NSIS for the Windows installer, git for the source archive.
RELEASE_PACKAGES=(build-essential debhelper nsis git)
# A private desktop to run the real program in: a virtual X server, a window manager, X input
# and inspection tools, xsetroot to colour the desktop behind the README's pictures, an image
# decoder, and the X libraries the frame benchmark's watch and counter are built on.
DESKTOP_PACKAGES=(xvfb xauth xdotool x11-utils x11-xserver-utils openbox wmctrl libgl1-mesa-dri python3-pil
    libxdamage-dev libxext-dev)
# GoogleTest and Google Benchmark, for the unit tests and the benchmarks.
BENCHMARK_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev)

# The tests: the test frameworks, a private desktop for the end-to-end tests, which drive the real
# program, the desktop entry checker, and the locale sources a test builds an odd locale from.
TEST_PACKAGES=("${BENCHMARK_PACKAGES[@]}" python3 "${DESKTOP_PACKAGES[@]}" desktop-file-utils locales)
# The Windows executable is examined with a PE reader; Wine, which runs it, is a platform's.
WINDOWS_TEST_PACKAGES=(python3-pefile)
# The release is built as scripts/release builds it, checked with Debian's own checkers, its
# Windows files run under Wine, and a second build compared byte for byte.
RELEASE_TEST_PACKAGES=("${RELEASE_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}"
    "${WEB_PACKAGES[@]}" lintian appstream man-db diffoscope-minimal)
# The arm64 toy is built in a system of its own made with mmdebstrap (cross.sh), and its object
# files read with the cross binutils.
ARM64_TEST_PACKAGES=(mmdebstrap binutils-aarch64-linux-gnu)
# The checks of the two commands on a clean Debian 12 and 13, made with mmdebstrap.
FRESH_TEST_PACKAGES=(mmdebstrap)

# How long to wait for another package manager, a software updater say, to let go of apt's locks.
APT_LOCK_WAIT=600   # s

# Refreshes the machine's package lists; while another package manager holds them, waits for it,
# as apt's own DPkg::Lock::Timeout waits for the package database but not for the lists.
UpdatePackageLists()
{
    local log waited=0 holder
    log=$(mktemp)
    # in English, to know apt's lock message
    until AsRoot env LC_ALL=C.UTF-8 LANGUAGE= apt-get update -q >/dev/null 2>"$log"; do
        holder=$(sed -n 's/^E: \(Could not get lock .*\)/\1/p; T; q' "$log")
        if [ -z "$holder" ] || [ $waited -ge $APT_LOCK_WAIT ]; then
            cat "$log" >&2
            rm -f "$log"
            Fail "apt-get update failed: check the machine's Debian package sources"
        fi
        [ $waited -gt 0 ] || Say "waiting for another package manager to finish: $holder"
        sleep 5
        waited=$((waited + 5))
    done
    cat "$log" >&2   # apt's warnings, if any
    rm -f "$log"
}

# The packages that the platforms the tests run on need (the desktops people use, run headless;
# Wine; the browsers), as the tables of tests/e2e/harness/platforms.py declare them, for this
# Debian release: PlatformPackages TABLE… sets PLATFORM_PACKAGES. Python reads the tables.
PlatformPackages()
{
    local release listed
    release=$(OsRelease VERSION_ID)
    [[ $release =~ ^[0-9]+$ ]] || release=0     # testing or unstable: what every release has
    InstallPackages python3
    listed=$(python3 "$REPO_ROOT/tests/platform_packages.py" "$release" "$@") \
        || Fail "could not read the packages of the platforms $* from tests/e2e/harness/platforms.py"
    mapfile -t PLATFORM_PACKAGES <<<"$listed"
}

# The toy's build dependencies, as debian/control's Build-Depends names them, but for the packaging's
# own (debhelper), which only a release needs: one dependency string, as apt-get satisfy takes it.
BuildDepends()
{
    local field
    field=$(sed -n '/^Build-Depends:/,/^[^ ]/{ s/^Build-Depends://p; /^ /p; }' "$REPO_ROOT/debian/control")
    [ -n "$field" ] || Fail "debian/control names no Build-Depends"
    tr -d '\n' <<<"$field" | tr ',' '\n' | sed 's/^ *//; s/ *$//; /^debhelper-compat\b/d; /^$/d' | paste -sd, | sed 's/,/, /g'
}

# Installs the toy's build dependencies (BuildDepends) that are missing, as apt-get build-dep would,
# with the tools they are built with.
InstallBuildDepends()
{
    local depends
    InstallPackages "${BUILD_TOOLS[@]}"
    depends=$(BuildDepends)
    dpkg-checkbuilddeps -d "$depends" "$REPO_ROOT/debian/control" 2>/dev/null && return 0

    Say "installing the build dependencies: $depends"
    UpdatePackageLists
    AsRoot env DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=$APT_LOCK_WAIT "$depends" >/dev/null \
        || Fail "could not install the build dependencies: $depends"
}

# Installs the Debian packages among the arguments that are not installed yet.
InstallPackages()
{
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    Say "installing ${missing[*]}"
    UpdatePackageLists
    AsRoot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=$APT_LOCK_WAIT "${missing[@]}" >/dev/null \
        || Fail "could not install ${missing[*]}"
}
