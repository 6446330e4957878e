#!/usr/bin/env bash
# Builds Ondrala's .deb for Debian 12 (bookworm) and Debian 13 (trixie), each
# on its own release so that its dependencies carry that release's library
# names, and checks each in a fresh minimal root of its release
# (tests/packages/deb_check.sh).
#
# Usage: sudo bash scripts/packages.sh [bookworm] [trixie]   (both when none given)
#
# The release this machine runs is built here (its build packages installed
# by scripts/deps.sh); another release is built in a small build root of that
# release, with every test too and the core's unit tests run: that build is
# also the check that its compiler and Qt take the code. Roots are made once
# per machine and kept under /var/cache/ondrala-ci/packages.
# Output: build/packages/ondrala_VERSION-1~debN_amd64.deb (or $ONDRALA_PACKAGES_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/debian-roots.sh

if ((EUID != 0)); then
    echo "packages: run as root (mmdebstrap makes the roots, bwrap enters them)" >&2
    exit 77
fi

out=${ONDRALA_PACKAGES_DIR:-$here/build/packages}
# What each release's GNOME Shell loads, and its version.
declare -A gnome_variant=([bookworm]=legacy [trixie]=modules)
declare -A gnome_shell=([bookworm]=43 [trixie]=48)
# What a build root holds: the build packages of scripts/deps.sh, dpkg-dev
# and file for dpkg-shlibdeps, the tests' and benchmarks' libraries, and
# Python for the tests' CMake.
build_root_packages=(g++ cmake make pkg-config qt6-base-dev qt6-websockets-dev libxcb-ewmh-dev
    libxcb-res0-dev libxcb-screensaver0-dev nlohmann-json3-dev libpng-dev libglib2.0-dev libdbus-1-dev
    dpkg-dev
    file libgtest-dev libgmock-dev libbenchmark-dev python3-minimal)

releases=("$@")
((${#releases[@]})) || releases=(bookworm trixie)
for release in "${releases[@]}"; do
    if [[ -z ${gnome_variant[$release]:-} ]]; then
        echo "packages: releases are bookworm and trixie, not '$release'" >&2
        exit 64
    fi
done

host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
roots_tools
mkdir -p "$out"

build_here() {
    local release=$1
    bash scripts/deps.sh
    local need=() p
    for p in dpkg-dev file; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
    done
    ((${#need[@]} == 0)) ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
    bash scripts/package-build.sh "$here" "$out/$release/build" "$out" "${gnome_variant[$release]}"
}

build_in_root() {
    local release=$1 root=$out/roots/$release-build tarball
    tarball=$(root_tarball "$release" build "${build_root_packages[@]}")
    # The build writes only to its build directory, so the build root is
    # unpacked again only when it is a different one.
    if [[ $(cat "$root.from" 2>/dev/null) != "$tarball" ]]; then
        rm -f "$root.from"
        root_unpack "$tarball" "$root"
        echo "$tarball" >"$root.from"
    fi
    mkdir -p "$out/$release/build"
    root_run "$root" --ro-bind "$here" /src --bind "$out/$release/build" /build \
        --bind "$out" /out -- \
        bash /src/scripts/package-build.sh /src /build /out "${gnome_variant[$release]}" --tests
}

# Roots not cached yet are made in the background while this machine's
# build compiles: mmdebstrap waits mostly on the archive and the disk. Each
# root's lock makes a later root_tarball of the same root wait for it.
(
    for release in "${releases[@]}"; do
        [[ $release == "$host_release" ]] ||
            root_tarball "$release" build "${build_root_packages[@]}" >/dev/null
        root_tarball "$release" clean >/dev/null
    done
) >"$out/roots.log" 2>&1 &

status=0
for release in "${releases[@]}"; do
    started=$SECONDS
    if [[ $release == "$host_release" ]]; then
        echo "== $release: building on this machine"
        build_here "$release"
    else
        echo "== $release: building in a $release root"
        build_in_root "$release"
    fi
    echo "== $release: built in $((SECONDS - started)) s"
    started=$SECONDS
    deb=$(echo "$out/$release/build/deb"/ondrala_*.deb)
    echo "== $release: checking $(basename "$deb") in a fresh $release root"
    bash tests/packages/deb_check.sh "$release" "$deb" "${gnome_shell[$release]}" "$out/roots" ||
        status=1
    echo "== $release: checked in $((SECONDS - started)) s"
done
wait
exit $status
