# Small Debian roots of a chosen release, made once per machine and kept as
# tar.zst under /var/cache/ondrala-ci, then unpacked afresh for each use.
# Sourced by scripts/packages.sh; needs root (mmdebstrap's root mode, bwrap
# binding a whole root over /).
#
#   roots_tools                         mmdebstrap, zstd and bwrap, from Debian
#   root_tarball RELEASE NAME [PKG...]  prints the cached tarball of a minbase
#                                       root of RELEASE with PKG... in it,
#                                       making it first if it is not cached
#   root_unpack TARBALL DIR             DIR becomes a fresh copy of the root
#   root_run DIR [BWRAP-OPTION...] -- CMD...
#                                       runs CMD as root inside DIR

# Apart from the end-to-end lanes' roots and apt caches beside it: two
# mmdebstraps sharing one apt cache at the same time delete each other's
# downloads.
ROOTS_CACHE=${ONDRALA_PACKAGES_CACHE:-/var/cache/ondrala-ci/packages}
ROOTS_MIRROR=http://deb.debian.org/debian
ROOTS_SECURITY=http://deb.debian.org/debian-security

roots_tools() {
    local missing=() tool package
    for tool in mmdebstrap:mmdebstrap zstd:zstd bwrap:bubblewrap; do
        package=${tool#*:}
        command -v "${tool%%:*}" >/dev/null || missing+=("$package")
    done
    ((${#missing[@]} == 0)) && return 0
    echo "roots: installing ${missing[*]}" >&2
    apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# The release's archive, its updates and its security suite.
roots_sources() {
    local release=$1
    printf 'deb %s %s main\n' "$ROOTS_MIRROR" "$release"
    printf 'deb %s %s-updates main\n' "$ROOTS_MIRROR" "$release"
    printf 'deb %s %s-security main\n' "$ROOTS_SECURITY" "$release"
}

root_tarball() {
    local release=$1 name=$2
    shift 2
    # The key covers the recipe (this function and the sources) and the
    # package list, so changing either makes a new root; older roots of the
    # same name are removed then.
    local key
    key=$({ declare -f root_tarball roots_sources; printf '%s\n' "$release" "$@"; } |
        sha256sum | cut -c1-12)
    local tarball=$ROOTS_CACHE/$release-$name-$key.tar.zst
    local lock
    mkdir -p "$ROOTS_CACHE"
    # One maker of a root at a time; a second run waits and takes its root.
    exec {lock}>"$ROOTS_CACHE/.lock-$release-$name"
    flock "$lock"
    if [[ -f $tarball ]]; then
        exec {lock}>&-
        echo "$tarball"
        return 0
    fi
    local archives=$ROOTS_CACHE/apt-$release
    mkdir -p "$archives/partial"
    local include=()
    (($# > 0)) && include=("--include=$(IFS=,; echo "$*")")
    local partial=$ROOTS_CACHE/.making-$release-$name-$key.tar.zst
    rm -f "$partial"
    local sources=()
    mapfile -t sources < <(roots_sources "$release")
    echo "roots: making $release-$name (not cached)" >&2
    local started=$SECONDS
    # The downloaded .debs stay in the release's apt cache for the next root;
    # it is unmounted before mmdebstrap empties the root's own cache. The
    # package lists stay in the root, so its next apt-get update is short.
    # In a mount namespace of its own, a failed run leaves no mount behind.
    # dpkg need not sync every file of a root that is packed up at the end.
    unshare --mount --propagation private mmdebstrap --mode=root --variant=minbase "${include[@]}" \
        --aptopt='Acquire::Languages "none"' --dpkgopt=force-unsafe-io \
        --skip=cleanup/apt/lists \
        --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && mount --bind '$archives' \"\$1/var/cache/apt/archives\"" \
        --customize-hook='umount "$1/var/cache/apt/archives"' \
        --customize-hook='printf "#!/bin/sh\nexit 101\n" > "$1/usr/sbin/policy-rc.d" && chmod 755 "$1/usr/sbin/policy-rc.d"' \
        "$release" "$partial" "${sources[@]}" >&2
    rm -f "$ROOTS_CACHE/$release-$name-"*.tar.zst
    mv "$partial" "$tarball"
    exec {lock}>&-
    echo "roots: $release-$name made in $((SECONDS - started)) s" >&2
    echo "$tarball"
}

root_unpack() {
    local tarball=$1 dir=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -C "$dir" -I zstd -xpf "$tarball"
}

# The root's own processes die with the sandbox; the network stays, for
# apt. The release's apt cache is bound in, so nothing is downloaded twice.
# /tmp is writable for apt's own user. The root is thrown away after use, so
# dpkg need not sync each file it unpacks (DPKG_FORCE, as --force-unsafe-io).
root_run() {
    local dir=$1
    shift
    local options=()
    while (($# > 0)) && [[ $1 != -- ]]; do
        options+=("$1")
        shift
    done
    shift
    local release
    release=$(. "$dir/etc/os-release" && echo "$VERSION_CODENAME")
    mkdir -p "$ROOTS_CACHE/apt-$release/partial"
    bwrap --bind "$dir" / --dev /dev --proc /proc --perms 1777 --tmpfs /tmp --tmpfs /run \
        --ro-bind /etc/resolv.conf /etc/resolv.conf \
        --bind "$ROOTS_CACHE/apt-$release" /var/cache/apt/archives \
        --unshare-pid --die-with-parent --clearenv \
        --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv LANG C.UTF-8 \
        --setenv HOME /root --setenv DEBIAN_FRONTEND noninteractive --setenv DPKG_FORCE unsafe-io \
        "${options[@]}" -- "$@"
}
