# The private apt state: source lists for Debian's later suites, kept in the cache, so that the
# machine's own sources and package lists are left exactly as they were. apt checks signatures
# and checksums there as it always does.

EXTRA_SUITES=(unstable trixie)
APT_STATE="$CACHE_ROOT/apt"
LISTS_MAX_AGE_MINUTES=1440
# The Debian releases set-up is made for, by codename: Debian 12 and Debian 13.
SUPPORTED_RELEASES=(bookworm trixie)
OS_RELEASE=/etc/os-release

# A field of the system's os-release ("VERSION_CODENAME"), or nothing where it does not say.
OsRelease()
{
    (. "$OS_RELEASE" 2>/dev/null && printf '%s\n' "${!1:-}") || true
}

# The codename of the Debian release this machine runs: "trixie".
RunningRelease()
{
    OsRelease VERSION_CODENAME
}

# Says, on a system that is not one of the supported releases, what set-up is made for, once for
# a script and the scripts it runs; it goes on, for a Debian derivative that builds from the same
# sources may well serve.
CheckRelease()
{
    local release name
    release=$(RunningRelease)
    [[ " ${SUPPORTED_RELEASES[*]} " == *" $release "* ]] && return 0
    [ -z "${TRYUMEL_RELEASE_WARNED:-}" ] || return 0
    export TRYUMEL_RELEASE_WARNED=1
    name=$(OsRelease PRETTY_NAME)
    Say "warning: set-up is made for Debian 12 (bookworm) and Debian 13 (trixie), and this is ${name:-a system that does not say what it is}; going on"
}

# The Debian archive that serves this machine's own release, as its apt configuration names it;
# failing that, any Debian archive it names. Nothing where it names none.
DebianArchive()
{
    local release
    release=$(RunningRelease)
    {
        apt-get indextargets --format '$(REPO_URI)' "Release: $release" 'Target-Of: deb' 2>/dev/null || true
        apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Label: Debian' 'Target-Of: deb' 2>/dev/null || true
    } | awk '!/-security\/$/ { sub(/\/+$/, ""); print; exit }'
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
        [ -n "$archive" ] \
            || Fail "found no Debian archive in this machine's apt configuration: set-up fetches raylib's and GLFW's Debian source packages from one; add Debian's archive to apt's sources"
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
