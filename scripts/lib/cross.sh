# Building for arm64, the architecture of a Raspberry Pi's 64-bit system and of other Arm
# computers, with Debian's cross toolchain: in a Debian system of this machine's release made for
# it, amd64 with arm64 as a foreign architecture, so that the arm64 libraries the toy is built
# against come from Debian's packages as they would on an arm64 machine, while this machine's own
# architectures and packages stay exactly as they were. The system is made once, by
# debian_system.py beside this file, which makes the tests' clean Debians too, and kept as a tar
# file in the cache; each use unpacks a new copy and enters it through chroot, in a mount
# namespace of its own, with the folders it works on at the same paths as here. qemu-user, in it,
# runs its arm64 programs.

CROSS_ARCH=arm64
# Debian's packaging tools and the cross toolchain, the tools that fetch and unpack Debian's
# source packages, pkg-config for this machine's architecture beside arm64's, the test frameworks
# for arm64, and Mesa for arm64, which draws for the arm64 toy under qemu-user. The toy's own build
# dependencies are debian/control's, installed for arm64 as apt-get build-dep -a arm64 takes them:
# its headers for arm64, its build tools (CMake, Python) for this machine.
CROSS_PACKAGES=(build-essential crossbuild-essential-arm64 dpkg-dev debhelper xz-utils pkgconf
    debian-archive-keyring ca-certificates qemu-user-static
    libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64 libgl1-mesa-dri:arm64 libglx-mesa0:arm64)
CROSS_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# True when the toy is to be built for arm64 too: unless this machine is arm64 itself, or
# TRYUMEL_ARCHITECTURES=native asks for this machine's architecture alone (the checks of set-up on
# a clean Debian do: the machine's own run proves the arm64 build).
CrossBuilding()
{
    [ "$(dpkg --print-architecture)" != "$CROSS_ARCH" ] && [ "${TRYUMEL_ARCHITECTURES:-all}" != native ]
}

# Sets CROSS_TAR to the kept system for this machine's release and sources, making it first
# where there is none (a few minutes and some 400 MB of downloads, once): debian_system.py makes
# it, by the rule it states for what of this machine's apt configuration goes in.
PrepareCrossSystem()
{
    local release depends
    [ "$(id -u)" -eq 0 ] || Fail "building for $CROSS_ARCH runs in a Debian system of its own, entered with chroot: run this as root"
    release=$(RunningRelease)
    [ -n "$release" ] || Fail "cannot tell which Debian release this is (/etc/os-release names no VERSION_CODENAME)"
    depends=$(BuildDepends)
    InstallPackages python3 mmdebstrap
    CROSS_TAR=$(python3 "$REPO_ROOT/scripts/lib/debian_system.py" tar "$CACHE_ROOT/cross" "$release-$CROSS_ARCH" "$release" \
        --variant=apt --architectures="amd64,$CROSS_ARCH" --include="$(IFS=,; echo "${CROSS_PACKAGES[*]}")" \
        --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -q --no-install-recommends -a $CROSS_ARCH '$depends'") \
        || Fail "could not make the $CROSS_ARCH build system"
}

# Unpacks a new copy of the system into FOLDER (emptied first), which stays for the caller to
# use and remove: UnpackCrossSystem FOLDER.
UnpackCrossSystem()
{
    local root=$1 file
    PrepareCrossSystem
    rm -rf "$root"
    mkdir -p "$root"
    tar -xf "$CROSS_TAR" -C "$root"
    # How this machine reaches the network and its registries, as apt and the fetch of the
    # source packages in it need.
    for file in /etc/resolv.conf /etc/hosts /etc/ssl/certs/ca-certificates.crt; do
        [ -f "$file" ] && { mkdir -p "$root$(dirname "$file")"; cp -L "$file" "$root$file"; }
    done
    return 0
}

# Runs a shell command as root in the system unpacked in ROOT, in FOLDER there, with each further
# FOLDER of this machine (and the cache) at its own path in it: InCrossSystem ROOT COMMAND FOLDER….
InCrossSystem()
{
    local root=$1 command=$2 folder binds=() env=()
    shift 2
    # The system keeps no package lists of its own to find Debian's archive by: the private ones
    # in the cache are brought up to date here, for the source packages to be found in there.
    RefreshSourceLists
    # The cache, and what of it lies elsewhere, linked to from it.
    local linked=()
    for folder in "$CACHE_ROOT"/*; do
        [ -L "$folder" ] && linked+=("$(realpath "$folder")")
    done
    for folder in "$CACHE_ROOT" "${linked[@]}" "$@"; do
        binds+=(--bind "$folder")
    done
    for name in SOURCE_DATE_EPOCH TZ http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
        [ -n "${!name:-}" ] && env+=(--env "$name=${!name}")
    done
    python3 "$REPO_ROOT/scripts/lib/debian_system.py" enter "$root" "${binds[@]}" \
        --env PATH="$CROSS_PATH" --env HOME=/root --env LANG=C.UTF-8 --env LC_ALL=C.UTF-8 --env TERM=dumb \
        --env XDG_CACHE_HOME="$(dirname "$CACHE_ROOT")" --env TRYUMEL_DEPENDENCIES="${TRYUMEL_DEPENDENCIES:-pinned}" \
        "${env[@]}" -- bash -c "$command"
}
