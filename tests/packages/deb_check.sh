#!/usr/bin/env bash
# Installs Ondrala's .deb with apt in a fresh minimal root of its Debian
# release, where apt has to find every dependency in the archive, and checks
# what is installed; then removes it with --purge and checks that none of
# its files is left. Needs root. Prints what failed and exits 1.
#
# Usage: deb_check.sh RELEASE DEB GNOME_SHELL ROOTS_DIR
#   GNOME_SHELL  the GNOME Shell version of RELEASE, whose extension variant
#                the package must carry (43 on Debian 12, 48 on 13)
#   ROOTS_DIR    where the root is unpacked (emptied first)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/debian-roots.sh"
release=$1 deb=$(realpath "$2") gnome_shell=$3 roots=$4

failures=()
fail() {
    failures+=("$1")
    echo "FAIL $release: $1" >&2
}

version=$(dpkg-deb -f "$deb" Version)
project_version=${version%%-*}
echo "$release: $(basename "$deb")"
echo "$release: Depends: $(dpkg-deb -f "$deb" Depends)"

root=$roots/$release-clean
root_unpack "$(root_tarball "$release" clean)" "$root"
inside() { root_run "$root" --ro-bind "$(dirname "$deb")" /debs -- "$@"; }

# The package's paths, and which of them the clean root had already
# (/usr/share stays after the purge; what the package brought must go).
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' |
    grep -v '^/\?$')
declare -A before=()
for path in "${paths[@]}"; do
    [[ -e $root$path || -L $root$path ]] && before[$path]=1
done

inside apt-get update -q >/dev/null
# Without recommends: the dependencies alone must be enough to run.
if ! inside apt-get install -y -q --no-install-recommends "/debs/$(basename "$deb")" \
    >"$roots/$release-install.log" 2>&1; then
    tail -20 "$roots/$release-install.log" >&2
    fail "apt-get install of the package failed"
else
    echo "$release: $(grep -E '^[0-9]+ upgraded' "$roots/$release-install.log")"
    said=$(inside ondrala --version 2>&1) || true
    [[ $said == "ondrala $project_version" ]] ||
        fail "ondrala --version says '$said', not 'ondrala $project_version'"
    echo "$release: ondrala --version: $said"
    # The release's own validator, after the check above (it pulls in
    # nothing the program needs).
    inside sh -c 'apt-get install -y -q --no-install-recommends desktop-file-utils >/dev/null &&
        desktop-file-validate /usr/share/applications/ondrala.desktop' ||
        fail "desktop-file-validate of $release rejects the desktop entry"
    python3 "$here/tests/linux/shell/install_check.py" --prefix "$root/usr" \
        --gnome-shell "$gnome_shell" || fail "installed files (install_check.py)"

    inside apt-get remove --purge -y -q ondrala >/dev/null || fail "apt-get remove --purge failed"
    if inside dpkg-query -W -f '${db:Status-Status}\n' ondrala 2>/dev/null | grep -qv not-installed; then
        fail "dpkg still knows ondrala after the purge"
    fi
    for path in "${paths[@]}"; do
        [[ -z ${before[$path]:-} ]] || continue
        [[ -e $root$path || -L $root$path ]] || continue
        # A directory stays while other packages' files are in it (the
        # dependencies' /usr/share/dbus-1) or another package owns it.
        if [[ -d $root$path && ! -L $root$path ]]; then
            [[ -n $(ls -A "$root$path") ]] && continue
            inside dpkg-query -S "$path" >/dev/null 2>&1 && continue
        fi
        fail "left after the purge: $path"
    done
fi

if ((${#failures[@]})); then
    echo "$release: the root stays in $root for a look" >&2
    exit 1
fi
rm -rf "$root"
echo "$release: installed, checked and purged without a trace"
