# Sourced by scripts/run and scripts/test: installs what is missing and builds the toy.
#
# raylib 6 and GLFW 3.4 are not packaged for Debian 12, so they are built here from Debian's own
# source packages of later suites, at the revisions pinned in dependencies.pin, as static
# libraries in a cache outside the repository. The extra suites live in a private apt state
# folder: the machine's own sources and package lists are left exactly as they were, and apt
# checks signatures and checksums as it always does.

EXTRA_SUITES=(unstable trixie)

BUILD_PACKAGES=(cmake make g++ pkgconf dpkg-dev xz-utils debian-archive-keyring python3 python3-pil
    libx11-dev libxcursor-dev libxi-dev libxinerama-dev libxrandr-dev libgl-dev)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
# The web build: Debian's emscripten, which runs its tools with node.
WEB_PACKAGES=(emscripten)
# The page is tested and measured in Debian's chromium, driven by puppeteer-core from npm.
WEB_TEST_PACKAGES=(chromium)
# emscripten's optimiser needs Debian's acorn, which a node from elsewhere does not look for.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
# What a release is made with besides: Debian's packaging tools (dpkg-buildpackage insists on
# build-essential), NSIS for the Windows installer, git for the source archive.
RELEASE_PACKAGES=(build-essential debhelper nsis git)
# A private desktop to run the real program in: a virtual X server, a window manager, X input
# and inspection tools, an image decoder, and the X libraries the frame benchmark's watch and
# counter are built on.
DESKTOP_PACKAGES=(xvfb xauth xdotool x11-utils openbox wmctrl libgl1-mesa-dri python3-pil
    libxdamage-dev libxext-dev)

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
PINS_FILE="$REPO_ROOT/scripts/lib/dependencies.pin"
BUILD_DIR="$REPO_ROOT/build"
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/tryumel"
APT_STATE="$CACHE_ROOT/apt"
LISTS_MAX_AGE_MINUTES=1440

Say()
{
    printf 'tryumel: %s\n' "$*" >&2
}

Fail()
{
    Say "$*"
    exit 1
}

AsRoot()
{
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        Fail "'$*' needs root: run this script as root or install sudo"
    fi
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
    AsRoot apt-get update -q >/dev/null \
        || Fail "apt-get update failed: check the machine's Debian package sources"
    AsRoot env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" >/dev/null \
        || Fail "could not install ${missing[*]}"
}

# The archive that serves this machine's Debian 12, as its own apt configuration names it.
DebianArchive()
{
    apt-get indextargets --format '$(URI)' 'Release: bookworm' 'Target-Of: deb' 2>/dev/null \
        | grep '/dists/bookworm/' | head -n 1 | sed 's#/dists/.*##'
}

PrivateApt()
{
    local command=$1
    shift
    "$command" -q \
        -o Dir::Etc::SourceList="$APT_STATE/sources.list" \
        -o Dir::Etc::SourceParts="$APT_STATE/sources.list.d" \
        -o Dir::State::Lists="$APT_STATE/lists" \
        -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= \
        "$@"
}

# Keeps the private source lists at most a day old, so a newer Debian revision is picked up;
# without a network the lists already fetched still serve.
RefreshSourceLists()
{
    local archive suite
    mkdir -p "$APT_STATE/lists/partial" "$APT_STATE/sources.list.d"
    if [ ! -s "$APT_STATE/sources.list" ]; then
        archive=$(DebianArchive)
        [ -n "$archive" ] || Fail "found no Debian 12 archive in this machine's apt configuration"
        for suite in "${EXTRA_SUITES[@]}"; do
            printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
                "$archive" "$suite"
        done >"$APT_STATE/sources.list"
    fi
    if [ -z "$(find "$APT_STATE/lists" -maxdepth 1 -name '*_Sources*' -mmin -$LISTS_MAX_AGE_MINUTES)" ]; then
        PrivateApt apt-get update >/dev/null 2>"$APT_STATE/update.log" \
            || Say "could not refresh the source package lists (see $APT_STATE/update.log); using the ones at hand"
        touch "$APT_STATE/lists"/*_Sources* 2>/dev/null || true
    fi
}

# Prints the version apt would fetch for a "name/suite" source package.
SourceVersion()
{
    { PrivateApt apt-get source --print-uris "$1" 2>/dev/null || true; } \
        | sed -n "s/^Selected version '\([^']*\)'.*/\1/p"
}

# Prints the SHA-256 that the archive's signed index gives for the .dsc of a "name=version" source.
IndexedDscHash()
{
    { PrivateApt apt-get source --print-uris "$1" 2>/dev/null || true; } \
        | sed -n "s/^'[^']*\.dsc' [^ ]* [0-9]* SHA256:\([0-9a-f]*\)\$/\1/p"
}

# Prints "suite version sha256" as pinned for a source package.
Pin()
{
    local name suite version hash
    while read -r name suite version hash; do
        [ "$name" = "$1" ] && { echo "$suite $version $hash"; return 0; }
    done < <(grep -v '^#' "$PINS_FILE")
    Fail "$PINS_FILE pins no source package $1"
}

# Sets CHOSEN_SOURCE ("name=version") and SOURCE_HASH (the .dsc's SHA-256, or empty) for a source
# package: the pinned revision while the archive holds it. Once it is gone, the newest revision of
# the same major version in the pinned suite, with a warning; with TRYUMEL_DEPENDENCIES=newest,
# that revision without one. With TRYUMEL_DEPENDENCIES=pinned-only, as for a release, nothing
# but the pinned revision.
ChooseSource()
{
    local name=$1 suite version hash indexed newest
    read -r suite version hash < <(Pin "$name")
    indexed=$(IndexedDscHash "$name=$version")
    if [ "${TRYUMEL_DEPENDENCIES:-pinned}" != newest ] && [ -n "$indexed" ]; then
        [ "$indexed" = "$hash" ] \
            || Fail "the archive gives ${name}_$version.dsc the SHA-256 $indexed, not the $hash pinned in $PINS_FILE"
        CHOSEN_SOURCE="$name=$version"
        SOURCE_HASH=$hash
        return 0
    fi
    [ "${TRYUMEL_DEPENDENCIES:-pinned}" != pinned-only ] \
        || Fail "the archive no longer holds $name $version as pinned in $PINS_FILE, and a release is built only from pinned sources: move the pins with scripts/pin-dependencies"
    newest=$(SourceVersion "$name/$suite")
    [ -n "$newest" ] || Fail "apt knows no source package $name in $suite (lists: $APT_STATE/lists)"
    [ "${newest%%.*}" = "${version%%.*}" ] \
        || Fail "the archive holds $name $newest, not the pinned $version or another ${version%%.*}.x revision"
    [ "${TRYUMEL_DEPENDENCIES:-pinned}" = newest ] \
        || Say "warning: the archive no longer holds $name $version as pinned in $PINS_FILE; building $newest instead"
    CHOSEN_SOURCE="$name=$newest"
    SOURCE_HASH=""
}

# Fetches a source package ("name=version"), checks its .dsc against `hash` unless that is empty,
# unpacks it, builds and installs it with CMake into $prefix, and keeps its licence and Debian's
# record of its files' copyright in $prefix/notices/<name>. Builds for Linux take Debian's
# hardening flags. Paths are written relative to the source tree, so the libraries, and what
# links them, do not depend on where the cache is.
BuildSourcePackage()
{
    local source=$1 hash=$2 prefix=$3 platform=$4 work
    shift 4
    work=$(mktemp -d "$CACHE_ROOT/work.XXXXXX")
    (
        cd "$work"
        PrivateApt apt-get source "$source" >fetch.log 2>&1 \
            || { cat fetch.log >&2; Fail "could not fetch the source package $source"; }
        if [ -n "$hash" ]; then
            echo "$hash  ${source/=/_}.dsc" | sha256sum --check --quiet >/dev/null 2>&1 \
                || Fail "the fetched ${source/=/_}.dsc does not have the SHA-256 pinned in $PINS_FILE"
        fi
        local tree notices="$prefix/notices/${source%%=*}" cflags configure=(cmake)
        tree=$(find . -mindepth 1 -maxdepth 1 -type d | head -n 1)
        mkdir -p "$notices"
        cp "$tree/debian/copyright" "$notices/copyright"
        cp "$tree"/LICENSE* "$notices/"
        cflags="-ffile-prefix-map=$prefix=deps"
        if [ "$platform" = linux ]; then
            cflags+=" $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CFLAGS)"
            cflags+=" $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
            export LDFLAGS="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
        else
            cflags+=" -ffile-prefix-map=$work=."
        fi
        if [ "$platform" = web ]; then
            configure=(emcmake cmake)
            cflags+=" -include $REPO_ROOT/cmake/emscripten-glfw-compat.h"
        fi
        export CFLAGS="$cflags" CXXFLAGS="$cflags"
        "${configure[@]}" -S "$tree" -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DCMAKE_PREFIX_PATH="$prefix" "$@" >build.log 2>&1 \
            && cmake --build build --parallel "$(nproc)" >>build.log 2>&1 \
            && cmake --install build >>build.log 2>&1 \
            || { tail -n 40 build.log >&2; Fail "building $source failed (log: $work/build.log)"; }
    ) || exit 1
    rm -rf "$work"
}

# Writes what a binary distribution of the toy says about the libraries built into it, given as
# "name=version" sources: THIRD-PARTY-NOTICES.txt, their licences and Debian's record of every
# file's copyright, and static-built-using, the Debian source revisions for the package's
# Static-Built-Using field.
WriteNotices()
{
    local prefix=$1 source name libraries="" builtUsing=()
    shift
    for source in "$@"; do
        name=${source%%=*}
        libraries+="${libraries:+ and }${name/glfw3/GLFW}"
        builtUsing+=("$name (= ${source#*=})")
    done
    {
        echo "tryumel has $libraries linked into it. The notices of each follow: its own licence,"
        echo "then every file's copyright and licence as the Debian source package it was built"
        echo "from records them."
        for source in "$@"; do
            name=${source%%=*}
            printf '\n\n==== %s %s (Debian source package) ====\n\n' "$name" "${source#*=}"
            for file in "$prefix/notices/$name"/LICENSE*; do
                [ -f "$file" ] && { cat "$file"; printf '\n'; }
            done
            printf -- '---- debian/copyright ----\n\n'
            cat "$prefix/notices/$name/copyright"
        done
    } >"$prefix/THIRD-PARTY-NOTICES.txt"
    printf '%s\n' "${builtUsing[@]}" | LC_ALL=C sort | paste -s -d, | sed 's/,/, /g' >"$prefix/static-built-using"
}

# True when CMAKE_PREFIX_PATH already offers a raylib with CMake package files.
UserRaylibGiven()
{
    local entry
    IFS=: read -r -a entries <<<"${CMAKE_PREFIX_PATH:-}"
    for entry in "${entries[@]}"; do
        compgen -G "$entry/lib*/cmake/raylib/raylib-config.cmake" >/dev/null && return 0
        compgen -G "$entry/lib/*/cmake/raylib/raylib-config.cmake" >/dev/null && return 0
    done
    return 1
}

# Sets DEPS_PREFIX to a folder holding static raylib and GLFW for the platform named, "linux"
# (the default) or "windows" (cross-built), or raylib alone for "web", building them when the
# chosen Debian revisions are not built yet. The build packages must be installed already.
PrepareLibraries()
{
    local platform=${1:-linux} raylibSource raylibHash glfwSource glfwHash cross=() glfwBackends emscriptenVersion
    mkdir -p "$CACHE_ROOT"
    RefreshSourceLists
    ChooseSource raylib
    raylibSource=$CHOSEN_SOURCE raylibHash=$SOURCE_HASH
    local raylibVersion=${raylibSource#*=} glfwVersion=
    if [ "$platform" != web ]; then
        ChooseSource glfw3
        glfwSource=$CHOSEN_SOURCE glfwHash=$SOURCE_HASH
        glfwVersion=${glfwSource#*=}
    fi
    # Raised whenever the way the libraries are built changes, so that every cache builds anew.
    local recipe=3

    case "$platform" in
        linux)
            DEPS_PREFIX="$CACHE_ROOT/deps/raylib-$raylibVersion+glfw-$glfwVersion.$recipe"
            # X11 only: on a Wayland desktop the toy runs through Xwayland, where the compositor
            # decides what becomes of its moves; under GLFW's Wayland back end it could not move at all.
            glfwBackends=(-DGLFW_BUILD_X11=ON -DGLFW_BUILD_WAYLAND=OFF)
            ;;
        windows)
            DEPS_PREFIX="$CACHE_ROOT/deps-windows/raylib-$raylibVersion+glfw-$glfwVersion.$recipe"
            cross=(-DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/mingw-w64-x86_64.cmake"
                -DCMAKE_FIND_ROOT_PATH="$DEPS_PREFIX")
            glfwBackends=(-DGLFW_BUILD_WIN32=ON)
            ;;
        web)
            # emscripten's own GLFW stands in for GLFW there, and its runtime is linked in too.
            emscriptenVersion=$(dpkg-query -W -f='${Version}' emscripten)
            DEPS_PREFIX="$CACHE_ROOT/deps-web/raylib-$raylibVersion+emscripten-$emscriptenVersion.$recipe"
            ;;
        *) Fail "unknown platform $platform" ;;
    esac
    [ -f "$DEPS_PREFIX/.complete" ] && return 0

    if [ "$platform" = web ]; then
        Say "building raylib $raylibVersion for the web from Debian's source package"
        rm -rf "$DEPS_PREFIX"
        BuildSourcePackage "$raylibSource" "$raylibHash" "$DEPS_PREFIX" web -DPLATFORM=Web -DBUILD_EXAMPLES=OFF
        mkdir -p "$DEPS_PREFIX/notices/emscripten"
        cp /usr/share/doc/emscripten/copyright "$DEPS_PREFIX/notices/emscripten/"
        WriteNotices "$DEPS_PREFIX" "$raylibSource" "emscripten=$emscriptenVersion"
        touch "$DEPS_PREFIX/.complete"
        return 0
    fi

    Say "building GLFW $glfwVersion and raylib $raylibVersion for $platform from Debian's source packages"
    rm -rf "$DEPS_PREFIX"
    BuildSourcePackage "$glfwSource" "$glfwHash" "$DEPS_PREFIX" "$platform" "${cross[@]}" "${glfwBackends[@]}" \
        -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
    BuildSourcePackage "$raylibSource" "$raylibHash" "$DEPS_PREFIX" "$platform" "${cross[@]}" -DPLATFORM=Desktop \
        -DUSE_EXTERNAL_GLFW=ON -DOpenGL_GL_PREFERENCE=GLVND -DBUILD_EXAMPLES=OFF
    WriteNotices "$DEPS_PREFIX" "$raylibSource" "$glfwSource"
    touch "$DEPS_PREFIX/.complete"
}

# Configures and builds the toy in build/; the arguments name the targets, none meaning all.
# With --tests first, the tests and benchmarks are configured too; without it, a new build folder
# leaves them out, so that playing needs no test framework, and one that has them keeps them.
BuildToy()
{
    local prefixPath=${CMAKE_PREFIX_PATH:-} target targets=() testing=()
    if [ "${1:-}" = --tests ]; then
        testing=(-DBUILD_TESTING=ON)
        shift
    elif [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        testing=(-DBUILD_TESTING=OFF)
    fi
    InstallPackages "${BUILD_PACKAGES[@]}"
    if UserRaylibGiven; then
        Say "using the raylib found through CMAKE_PREFIX_PATH"
    else
        PrepareLibraries
        prefixPath=$DEPS_PREFIX
    fi
    for target in "$@"; do
        targets+=(--target "$target")
    done
    mkdir -p "$BUILD_DIR"
    cmake -S "$REPO_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$prefixPath" "${testing[@]}" >"$BUILD_DIR/configure.log" 2>&1 \
        || { cat "$BUILD_DIR/configure.log" >&2; Fail "configuring the build failed"; }
    cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}" >"$BUILD_DIR/build.log" 2>&1 \
        || { cat "$BUILD_DIR/build.log" >&2; Fail "the build failed"; }
}

# Cross-builds the Windows executable from the source tree `source` into the folder `build`, with
# raylib and GLFW built for Windows first; further arguments go to CMake.
BuildWindowsToy()
{
    local source=$1 build=$2
    shift 2
    InstallPackages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    PrepareLibraries windows
    mkdir -p "$build"
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_FIND_ROOT_PATH="$DEPS_PREFIX" \
        "$@" >"$build/configure.log" 2>&1 \
        || { cat "$build/configure.log" >&2; Fail "configuring the Windows build failed"; }
    cmake --build "$build" --parallel "$(nproc)" --target tryumel >"$build/build.log" 2>&1 \
        || { cat "$build/build.log" >&2; Fail "the Windows build failed"; }
}

# Builds the page for browsers from the source tree `source` into the folder `site` (index.html,
# index.js, index.wasm, favicon.png), with raylib built for the web first; the build's own files
# go to site/.build. Further arguments go to CMake.
BuildWebToy()
{
    local source=$1 site=$2 build=$2/.build
    shift 2
    InstallPackages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
    PrepareLibraries web
    mkdir -p "$build"
    emcmake cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_PREFIX_PATH="$DEPS_PREFIX" -DCMAKE_FIND_ROOT_PATH="$DEPS_PREFIX" -DTRYUMEL_SITE_DIR="$site" "$@" \
        >"$build/configure.log" 2>&1 \
        || { cat "$build/configure.log" >&2; Fail "configuring the web build failed"; }
    cmake --build "$build" --parallel "$(nproc)" >"$build/build.log" 2>&1 \
        || { cat "$build/build.log" >&2; Fail "the web build failed"; }
}

# Installs the node packages of a folder of ours at the versions its package-lock.json pins, once
# for each lock: PrepareNodePackages FOLDER (relative to the repository) WHAT.
PrepareNodePackages()
{
    local folder=$REPO_ROOT/$1 what=$2 lock log
    command -v npm >/dev/null || InstallPackages npm
    lock=$(sha256sum <"$folder/package-lock.json")
    [ "$(cat "$folder/node_modules/.lock-sha256" 2>/dev/null)" = "$lock" ] && return 0
    Say "installing $what into $1/node_modules"
    log=$(mktemp)
    (cd "$folder" && npm ci --no-audit --no-fund >"$log" 2>&1) \
        || { cat "$log" >&2; Fail "npm could not install $1's packages"; }
    rm -f "$log"
    echo "$lock" >"$folder/node_modules/.lock-sha256"
}

# Installs chromium, and puppeteer-core at the version tests/web/package-lock.json pins, to drive
# it; puppeteer-core never downloads a browser of its own.
PrepareBrowser()
{
    InstallPackages "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}"
    PrepareNodePackages tests/web "the browser driver, puppeteer-core"
}
