# Sourced by the scripts: installs what is missing and builds the toy. Each file beside this one is
# about one thing:
#
# - packages.sh: every Debian package the scripts install, and installing them;
# - private-apt.sh: the private apt state that reaches Debian's source packages of later suites;
# - pins.sh: choosing the pinned revision of a source package, or the newest one;
# - dependencies.sh: building raylib and GLFW from those sources, for Linux, Windows and the web;
# - toy.sh: building the toy itself on each platform, and the node packages its tests use.

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD_DIR="$REPO_ROOT/build"
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/tryumel"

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

for part in packages private-apt pins dependencies toy; do
    source "$REPO_ROOT/scripts/lib/$part.sh"
done
