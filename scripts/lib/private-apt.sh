# The private apt state: source lists for Debian's later suites, kept in the cache, so that the
# machine's own sources and package lists are left exactly as they were. apt checks signatures
# and checksums there as it always does.

EXTRA_SUITES=(unstable trixie)
APT_STATE="$CACHE_ROOT/apt"
LISTS_MAX_AGE_MINUTES=1440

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
