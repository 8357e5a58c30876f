# Choosing the revision of a source package to build: the one pinned in dependencies.pin, with the
# SHA-256 of its .dsc, while the archive holds it.

PINS_FILE="$REPO_ROOT/scripts/lib/dependencies.pin"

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
