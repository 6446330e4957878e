#!/usr/bin/env bash
# Quick start: installs what is missing, builds a Release Ondrala in
# build/release and starts it in the current desktop session, where its item
# appears in the panel's status area. Without a desktop session (a server, a
# container) it shows Ondrala on a virtual desktop instead: one Go Live and End
# Live, with screenshots. Extra arguments go to the build configuration
# (e.g. -DCMAKE_INSTALL_PREFIX=...).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

# Without a desktop session (a server, a container) this path ends in the
# headless demo: decided first, so that only what the path needs is installed.
demo=0
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    demo=1
fi

if ((demo)); then
    bash scripts/deps.sh --demo
else
    bash scripts/deps.sh
fi

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDRALA_TESTS=OFF "$@"
cmake --build "$build" -j "$(nproc)" --target ondrala
program="$here/$build/platform/linux/shell/ondrala"

if ((demo)); then
    exec bash scripts/headless-demo.sh "$program"
fi

echo "Starting Ondrala; its item is in the panel's status area. Quit it from its menu."
exec "$program"
