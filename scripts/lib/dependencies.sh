# raylib 6 and GLFW 3.4 are not packaged for Debian 12, so they are built here from Debian's own
# source packages of later suites, at the chosen revisions, as static libraries in the cache
# outside the repository: for Linux, cross-built for arm64 Linux and for Windows, and raylib
# alone for the web.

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
        if [[ $platform == linux* ]]; then
            # Debian's flags for the architecture built for (arm64's differ: branch protection).
            local host
            host=$(dpkg --print-architecture)
            [ "$platform" = linux-arm64 ] && host=arm64
            cflags+=" $(DEB_HOST_ARCH=$host DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CFLAGS)"
            cflags+=" $(DEB_HOST_ARCH=$host DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
            LDFLAGS=$(DEB_HOST_ARCH=$host DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
            export LDFLAGS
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
    ) || exit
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

# Sets DEPS_PREFIX to a folder holding static raylib and GLFW for the platform named, "linux"
# (the default), "linux-arm64" (cross-built, in the system of cross.sh) or "windows"
# (cross-built), or raylib alone for "web", building them when the chosen Debian revisions are not
# built yet. The build packages must be installed already.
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
    local recipe=4

    case "$platform" in
        linux)
            DEPS_PREFIX="$CACHE_ROOT/deps/raylib-$raylibVersion+glfw-$glfwVersion.$recipe"
            # X11 only: on a Wayland desktop the toy runs through Xwayland, where the compositor
            # decides what becomes of its moves; under GLFW's Wayland back end it could not move at all.
            glfwBackends=(-DGLFW_BUILD_X11=ON -DGLFW_BUILD_WAYLAND=OFF)
            ;;
        linux-arm64)
            DEPS_PREFIX="$CACHE_ROOT/deps-arm64/raylib-$raylibVersion+glfw-$glfwVersion.$recipe"
            cross=(-DCMAKE_TOOLCHAIN_FILE="$REPO_ROOT/cmake/aarch64-linux-gnu.cmake")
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

    Say "building GLFW $glfwVersion and raylib $raylibVersion for ${platform/linux-arm64/arm64 Linux} from Debian's source packages"
    rm -rf "$DEPS_PREFIX"
    BuildSourcePackage "$glfwSource" "$glfwHash" "$DEPS_PREFIX" "$platform" "${cross[@]}" "${glfwBackends[@]}" \
        -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
    # OpenGL 2.1, not raylib's 3.3 core: the clear and 25 filled rectangles need nothing more, and
    # so the toy opens on older graphics and on a Raspberry Pi, whose desktop OpenGL stops at 3.1.
    # (raylib's 1.1 back end would reach further back, through the fixed-function pipeline that
    # core and ES contexts have dropped and raylib itself tests least.)
    BuildSourcePackage "$raylibSource" "$raylibHash" "$DEPS_PREFIX" "$platform" "${cross[@]}" -DPLATFORM=Desktop \
        -DOPENGL_VERSION=2.1 -DUSE_EXTERNAL_GLFW=ON -DOpenGL_GL_PREFERENCE=GLVND -DBUILD_EXAMPLES=OFF
    WriteNotices "$DEPS_PREFIX" "$raylibSource" "$glfwSource"
    touch "$DEPS_PREFIX/.complete"
}
