# Building the toy: for this desktop in build/, cross-built for Windows, and for browsers; and the
# node packages its tests and benchmarks use.

# emscripten's optimiser needs Debian's acorn, which a node from elsewhere does not look for.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# Configures a source tree into a build folder and builds it there, keeping both logs in the
# folder: ConfigureAndBuild [--web] WHAT SOURCE BUILD [TARGET…] -- [CMAKE ARGUMENT…]. No target
# means all; WHAT names the build in failure messages; --web configures through emscripten.
ConfigureAndBuild()
{
    local configure=(cmake) what source build targets=()
    [ "$1" = --web ] && { configure=(emcmake cmake); shift; }
    what=$1 source=$2 build=$3
    shift 3
    while [ "$1" != -- ]; do
        targets+=(--target "$1")
        shift
    done
    shift
    mkdir -p "$build"
    "${configure[@]}" -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >"$build/configure.log" 2>&1 \
        || { cat "$build/configure.log" >&2; Fail "configuring $what failed"; }
    cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" >"$build/build.log" 2>&1 \
        || { cat "$build/build.log" >&2; Fail "$what failed"; }
}

# CMake's arguments that find the libraries PrepareLibraries has built, in $DEPS_PREFIX. A build
# folder keeps where it found a package, so the folders are named: a build made before the
# libraries were built anew then links the new ones.
LibraryFolders()
{
    LIBRARY_FOLDERS=(-DCMAKE_PREFIX_PATH="$DEPS_PREFIX" -Draylib_DIR="$DEPS_PREFIX/lib/cmake/raylib")
    [ -d "$DEPS_PREFIX/lib/cmake/glfw3" ] && LIBRARY_FOLDERS+=(-Dglfw3_DIR="$DEPS_PREFIX/lib/cmake/glfw3")
    return 0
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

# Configures and builds the toy in build/; the arguments name the targets, none meaning all.
# With --tests first, the tests and benchmarks are configured too; without it, a new build folder
# leaves them out, so that playing needs no test framework, and one that has them keeps them.
BuildToy()
{
    local testing=()
    if [ "${1:-}" = --tests ]; then
        testing=(-DBUILD_TESTING=ON)
        shift
    elif [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        testing=(-DBUILD_TESTING=OFF)
    fi
    InstallBuildDepends
    if UserRaylibGiven; then
        Say "using the raylib found through CMAKE_PREFIX_PATH"
        LIBRARY_FOLDERS=(-DCMAKE_PREFIX_PATH="$CMAKE_PREFIX_PATH")
    else
        PrepareLibraries
        LibraryFolders
    fi
    ConfigureAndBuild "the build" "$REPO_ROOT" "$BUILD_DIR" "$@" -- "${LIBRARY_FOLDERS[@]}" "${testing[@]}"
}

# Cross-builds Windows programs from the source tree `source` into the folder `build`, with raylib
# and GLFW built for Windows first: the targets named up to "--" (tryumel, the executable, and
# the tests' own), then arguments for CMake.
BuildWindowsToy()
{
    local source=$1 build=$2 targets=()
    shift 2
    while [ "$1" != -- ]; do
        targets+=("$1")
        shift
    done
    shift
    InstallBuildDepends
    InstallPackages "${WINDOWS_PACKAGES[@]}"
    PrepareLibraries windows
    LibraryFolders
    ConfigureAndBuild "the Windows build" "$source" "$build" "${targets[@]}" -- -DBUILD_TESTING=OFF \
        "${LIBRARY_FOLDERS[@]}" -DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_FIND_ROOT_PATH="$DEPS_PREFIX" "$@"
}

# Cross-builds the toy and its unit tests for arm64 from the source tree `source` into the folder
# `build`, with raylib and GLFW built for arm64 first, in the system of cross.sh unpacked in
# build/system, which stays: its arm64 libraries are the ones the arm64 programs run with under
# qemu-user. A copy unpacked from the kept system of the moment is used again.
BuildArm64Toy()
{
    local source=$1 build=$2
    PrepareCrossSystem
    if [ "$(cat "$build/system.from" 2>/dev/null)" != "$CROSS_TAR" ]; then
        rm -f "$build/system.from"
        UnpackCrossSystem "$build/system"
        echo "$CROSS_TAR" >"$build/system.from"
    fi
    InCrossSystem "$build/system" "source '$REPO_ROOT/scripts/lib/setup.sh' && PrepareLibraries linux-arm64 \
        && LibraryFolders && ConfigureAndBuild 'the arm64 build' '$source' '$build' tryumel unitTests -- \
            -DCMAKE_TOOLCHAIN_FILE='$REPO_ROOT/cmake/aarch64-linux-gnu.cmake' -DBUILD_TESTING=ON"' "${LIBRARY_FOLDERS[@]}"' \
        "$REPO_ROOT" "$source" "$build" \
        || exit $TOLD   # it has said what failed
}

# Builds the page for browsers from the source tree `source` into the folder `site` (index.html,
# index.js, index.wasm, favicon.png, icon-192.png, icon-512.png, manifest.webmanifest and
# service-worker.js), with raylib built for the web first; the build's own files go to site/.build.
# Further arguments go to CMake.
BuildWebToy()
{
    local source=$1 site=$2
    shift 2
    InstallBuildDepends
    InstallPackages "${WEB_PACKAGES[@]}"
    PrepareLibraries web
    LibraryFolders
    ConfigureAndBuild --web "the web build" "$source" "$site/.build" -- -DBUILD_TESTING=OFF \
        "${LIBRARY_FOLDERS[@]}" -DCMAKE_FIND_ROOT_PATH="$DEPS_PREFIX" -DTRYUMEL_SITE_DIR="$site" "$@"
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

# Installs the browsers of the engines the page is tested in (tests/e2e/harness/platforms.py), and
# puppeteer-core and selenium-webdriver at the versions tests/web/package-lock.json pins, to drive
# them; neither ever downloads a browser of its own (Debian's npm is installed only where no npm is
# at hand: a node from elsewhere brings its own). The two halves apart, for a build of the page to
# start in between: InstallBrowsers, with emscripten, and PrepareBrowserDrivers.
PrepareBrowser()
{
    InstallBrowsers
    PrepareBrowserDrivers
}
InstallBrowsers()
{
    PlatformPackages ENGINES
    InstallPackages "${WEB_PACKAGES[@]}" "${PLATFORM_PACKAGES[@]}"
}
PrepareBrowserDrivers()
{
    PrepareNodePackages tests/web "the browsers' drivers, puppeteer-core and selenium-webdriver"
}
