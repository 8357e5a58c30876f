# Sourced by the scripts: installs what is missing and builds the toy. Each file beside this one is
# about one thing:
#
# - packages.sh: every Debian package the scripts install, and installing them;
# - private-apt.sh: the private apt state that reaches Debian's source packages of later suites;
# - pins.sh: choosing the pinned revision of a source package, or the newest one;
# - dependencies.sh: building raylib and GLFW from those sources, for Linux, Windows and the web;
# - cross.sh: the Debian system that builds for arm64 with Debian's cross toolchain, made and
#   entered by debian_system.py, which makes the tests' clean Debians too;
# - toy.sh: building the toy itself on each platform, and the node packages its tests use.

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD_DIR="$REPO_ROOT/build"
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/tryumel"

# The status a subshell or command substitution ends with once it has said why a command failed:
# the shell that sees it has nothing to add. (Fail's own status is 1.)
TOLD=70

Say()
{
    printf 'tryumel: %s\n' "$*" >&2
}

Fail()
{
    Say "$*"
    exit 1
}

# set -e ends a script at the first command that fails where none is expected to: inside a
# function, a pipeline or a command substitution, too, and there without a word. Every such end
# says which command failed, and where.
Unexpected()
{
    local status=$1 command=$2 file=$3 line=$4 statuses=$5 where
    where="${file#"$REPO_ROOT/"}, line $line"
    if [ "$status" -eq $TOLD ]; then
        :
    elif [[ $statuses == *" "* ]]; then
        Say "a pipeline ending in '$command' failed: its commands ended with statuses $statuses ($where)"
    else
        Say "'$command' failed with status $status ($where)"
    fi
    # The shell that started the scripts ends with the failing command's own status.
    [ "$BASH_SUBSHELL" -eq 0 ] && exit "$status"
    exit "$TOLD"
}
set -o errtrace
trap 'Unexpected $? "$BASH_COMMAND" "${BASH_SOURCE[0]:-}" "$LINENO" "${PIPESTATUS[*]}"' ERR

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

for part in packages private-apt pins dependencies cross toy; do
    source "$REPO_ROOT/scripts/lib/$part.sh"
done
CheckRelease
