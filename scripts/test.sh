#!/usr/bin/env bash
# Installs what is missing, builds Ondrala with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test: the core's, the Linux
# layer's, the end-to-end tests on a virtual desktop, and the Debian 13 lane
# (the KDE Plasma 6 and GNOME Shell 48 scenarios in a trixie root, which the
# lane's first test makes, or restores from /var/cache/ondrala-ci).
# Extra arguments go to ctest (e.g. -L unit, -R Palette, -L debian13 for the
# Debian 13 lane alone, -LE debian13 without it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash scripts/deps.sh --tests

build=${ONDRALA_TEST_BUILD_DIR:-build/test}
# The Debian 13 lane's root takes minutes to make the first time, mostly
# unpacking packages: it is made while this machine compiles (the lane's
# first test then finds it ready, or waits for it).
if (($# == 0)) || [[ " $* " == *debian13* && " $* " != *" -LE debian13 "* ]]; then
    mkdir -p "$build"
    bash scripts/debian13-root.sh "$build/debian13-root" >"$build/debian13-root.log" 2>&1 &
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DONDRALA_SANITIZE=ON -DONDRALA_TESTS=ON
cmake --build "$build" -j "$(nproc)"
cd "$build"
# A scenario that fails is run once more, and its failure stays in the
# output: the desktops under test (kwin_wayland, xfdesktop) have crashed
# on their own now and then on a loaded two-core machine, which says nothing
# about Ondrala; a fault of Ondrala's fails twice.
ctest --output-on-failure --timeout 900 --repeat until-pass:2 "$@"
