#!/usr/bin/env bash
# Runs a command inside the Debian 13 root (made by scripts/debian13-root.sh)
# in a sandbox of its own: its own network (loopback only), its own process
# tree (everything it starts, bus-activated helpers included, ends with it),
# a fresh /run, /dev/shm and X socket directory, and an empty environment. This
# repository (and each --bind DIR) appears at the same path as outside, so a
# build made on the host runs inside as it is.
#
# Usage: scripts/debian13-run.sh ROOT [--bind DIR]... [--setenv NAME VALUE]... -- CMD...
#
# The sanitizers' options (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS) are
# passed through when set.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    echo "usage: $0 ROOT [--bind DIR]... [--setenv NAME VALUE]... -- CMD..." >&2
    exit 64
}
(($# >= 1)) || usage
root=$(realpath "$1")
shift
if [[ ! -x $root/usr/bin/env || ! -f $root/etc/ondrala-root-key ]]; then
    echo "debian13-run: $root is not a finished Debian 13 root (make it with scripts/debian13-root.sh)" >&2
    exit 1
fi

binds=("$here")
settings=()
while (($#)); do
    case "$1" in
    --bind) (($# >= 2)) || usage; binds+=("$(realpath "$2")"); shift 2 ;;
    --setenv) (($# >= 3)) || usage; settings+=(--setenv "$2" "$3"); shift 3 ;;
    --) shift; break ;;
    *) usage ;;
    esac
done
(($#)) || usage

for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [[ -n ${!name:-} ]] && settings+=(--setenv "$name" "${!name}")
done
mounts=()
for dir in "${binds[@]}"; do
    mounts+=(--bind "$dir" "$dir")
done

# The root's /tmp persists (a failed session keeps its logs there, under
# ROOT/tmp): the X locks and display claims of earlier runs must not take a
# display number now. Each sandbox has its own X socket directory and
# network, so nothing of another run can clash.
rm -f "$root"/tmp/.X*-lock
rm -rf "$root/tmp/.ondrala-x-displays"
cwd=/
for dir in "${binds[@]}"; do
    [[ $PWD == "$dir" || $PWD == "$dir"/* ]] && cwd=$PWD
done

exec bwrap --bind "$root" / --dev-bind /dev /dev --tmpfs /dev/shm --proc /proc \
    --ro-bind /sys /sys --tmpfs /run --perms 1777 --tmpfs /tmp/.X11-unix \
    "${mounts[@]}" \
    --unshare-net --unshare-pid --unshare-ipc --die-with-parent --clearenv \
    --setenv PATH /usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin --setenv LANG C.UTF-8 \
    --setenv HOME /root --setenv USER root --setenv LOGNAME root \
    "${settings[@]}" --chdir "$cwd" -- "$@"
