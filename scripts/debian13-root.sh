#!/usr/bin/env bash
# Makes sure ROOT holds a Debian 13 (trixie) root with the desktops the
# Debian 13 test lane runs Ondrala on (KDE Plasma 6, GNOME Shell 48, OBS
# Studio 30) and the packages of scripts/debian13-packages.txt.
#
# Usage: scripts/debian13-root.sh ROOT
#
# The finished root is kept packed in $ONDRALA_CI_CACHE (default
# /var/cache/ondrala-ci) as trixie-root-KEY.tar.zst, KEY a hash of the
# package list and of the way the root is built, with the downloaded packages beside it
# (apt-trixie/), so that:
#   - a machine that has the pack for KEY restores it (seconds);
#   - a fresh machine builds it from nothing with mmdebstrap (minutes),
#     installing what it needs for that from Debian first;
#   - a pack older than a day is brought up to date (apt-get upgrade inside,
#     about 10 s when nothing changed) and packed again (15-25 s), so a warm
#     machine never runs more than a day behind the archive, pays for that at
#     most once a day, and runs every scenario of a day on the same root.
# ROOT is rebuilt only when its own KEY stamp differs from the current one.
# Runs as root, through sudo when started by another user.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if (($# != 1)); then
    echo "usage: $0 ROOT" >&2
    exit 64
fi
root=$(realpath -m "$1")
if ((EUID != 0)); then
    # mmdebstrap's root mode keeps the packages' owners and file capabilities.
    if command -v sudo >/dev/null; then
        exec sudo --preserve-env=ONDRALA_CI_CACHE,ONDRALA_DEBIAN_MIRROR,ONDRALA_DEBIAN_SECURITY_MIRROR \
            bash "$0" "$root"
    fi
    echo "debian13-root: making the trixie root needs root (or sudo)" >&2
    exit 1
fi

cache=${ONDRALA_CI_CACHE:-/var/cache/ondrala-ci}
mirror=${ONDRALA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${ONDRALA_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
packages_file=$here/debian13-packages.txt
apt_cache=$cache/apt-trixie
# A pack older than this is upgraded before use.
max_age_minutes=$((24 * 60))

log() { printf 'debian13-root: %s\n' "$*" >&2; }

# The host's tools for making, packing and entering the root.
host_tools=(mmdebstrap zstd bubblewrap)
missing=()
for p in "${host_tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

mapfile -t packages < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$packages_file" | grep .)
mkdir -p "$cache" "$apt_cache/partial"
# One maker at a time per machine: two worktrees restoring or building at
# once would fight over the pack and the package cache.
exec 9>"$cache/trixie-root.lock"
flock 9

# Runs CMD inside ROOT with the network (apt) and the host's package cache
# over the root's own, in a sandbox whose processes all end with it.
in_root_online() {
    bwrap --bind "$root" / --dev-bind /dev /dev --proc /proc --ro-bind /sys /sys \
        --tmpfs /run --perms 1777 --tmpfs /tmp --bind "$apt_cache" /var/cache/apt/archives \
        --ro-bind /etc/resolv.conf /etc/resolv.conf \
        --unshare-pid --die-with-parent --clearenv \
        --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv LANG C.UTF-8 \
        --setenv DEBIAN_FRONTEND noninteractive -- "$@"
}

build_root() {
    local fresh=$root.new
    rm -rf "$fresh"
    log "building $root from nothing (mmdebstrap, ${#packages[@]} packages); takes minutes"
    # mmdebstrap fetches into the root's own archive directory: the host's
    # cache is bound over it (in a mount namespace of its own, so nothing
    # stays mounted if this fails) and unbound before mmdebstrap empties it.
    unshare -m --propagation private -- mmdebstrap --mode=root --variant=minbase \
        --include="$(IFS=,; echo "${packages[*]}")" \
        --aptopt='Acquire::Retries "3"' \
        --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
        --setup-hook="mount --bind '$apt_cache' \"\$1/var/cache/apt/archives\"" \
        --customize-hook='umount "$1/var/cache/apt/archives"' \
        --customize-hook='printf "#!/bin/sh\nexit 101\n" > "$1/usr/sbin/policy-rc.d" && chmod 755 "$1/usr/sbin/policy-rc.d"' \
        trixie "$fresh" \
        "deb $mirror trixie main" \
        "deb $mirror trixie-updates main" \
        "deb $security_mirror trixie-security main"
    echo "$key" >"$fresh/etc/ondrala-root-key"
    rm -rf "$root"
    mv "$fresh" "$root"
}

pack_root() {
    log "packing $root into $pack"
    rm -f "$pack.part"
    # --xattrs keeps kwin_wayland's file capability (security.capability).
    # What runs in the root leaves sessions (and failed ones their logs) in
    # its /tmp: none of that goes into the pack.
    tar -C "$root" --xattrs --xattrs-include='*' --numeric-owner -I 'zstd -T2 -3' \
        --exclude='./tmp/*' -cf "$pack.part" .
    mv "$pack.part" "$pack"
    # Packs of other keys (an older package list) are of no further use.
    find "$cache" -maxdepth 1 -name 'trixie-root-*.tar.zst' ! -path "$pack" -delete
}

restore_root() {
    log "restoring $root from $pack"
    rm -rf "$root" "$root.new"
    mkdir -p "$root.new"
    tar -C "$root.new" --xattrs --xattrs-include='*' --numeric-owner -I zstd -xpf "$pack"
    mv "$root.new" "$root"
}

upgrade_root() {
    log "the pack is more than a day old: upgrading inside"
    # The package lists go again afterwards, as mmdebstrap leaves the root:
    # 60 MB the pack need not carry.
    in_root_online sh -c 'apt-get update -q && apt-get -y -q -o Dpkg::Options::=--force-confold upgrade && rm -rf /var/lib/apt/lists/*'
}

# The root is what the package list and build_root make of it: a change to
# either makes a new one; the rest of this script may change freely.
key=$( (cat "$packages_file"; declare -f build_root) | sha256sum | cut -c1-16)
pack=$cache/trixie-root-$key.tar.zst
stamp=$root/etc/ondrala-root-key

if [[ -f $pack ]]; then
    if [[ $(cat "$stamp" 2>/dev/null) != "$key" ]]; then
        restore_root
    fi
    if [[ -n $(find "$pack" -mmin +"$max_age_minutes") ]]; then
        if upgrade_root; then
            pack_root
        else
            # The archive out of reach, say: the day-old pack still tests
            # the same desktops. A half-done upgrade is not kept.
            log "could not upgrade; using the pack as it is"
            restore_root
        fi
    fi
elif [[ $(cat "$stamp" 2>/dev/null) == "$key" ]]; then
    pack_root
else
    build_root
    pack_root
fi
log "ready: $root ($key)"
