#!/usr/bin/env bash
# Quick start: installs what is missing, builds a Release Ondrala in
# build/release and starts it in the current desktop session, where its item
# appears in the panel's status area. Extra arguments go to the build
# configuration (e.g. -DCMAKE_INSTALL_PREFIX=...).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash scripts/deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDRALA_TESTS=OFF "$@"
cmake --build "$build" -j "$(nproc)" --target ondrala
program="$here/$build/platform/linux/shell/ondrala"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    # No desktop session here (e.g. a server or a container): show Ondrala on
    # a virtual desktop instead, where that demo exists.
    if [[ -x scripts/headless-demo.sh || -f scripts/headless-demo.sh ]]; then
        exec bash scripts/headless-demo.sh "$program"
    fi
    echo "Ondrala is built: $program" >&2
    echo "It needs a desktop session to show its item: run this from a terminal inside" \
        "your desktop (or set DISPLAY)." >&2
    exit 1
fi

echo "Starting Ondrala; its item is in the panel's status area. Quit it from its menu."
exec "$program"
