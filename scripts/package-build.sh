#!/usr/bin/env bash
# Builds Ondrala's .deb on the Debian release it runs on (the host, or a
# build root of another release: scripts/packages.sh runs it in both).
# A Release build without sanitizers; tests are never in the package.
#
# Usage: package-build.sh SOURCE BUILD OUTPUT GNOME_VARIANT [--tests]
#   GNOME_VARIANT  the GNOME Shell extension the package carries: legacy
#                  (GNOME 43, 44) or modules (45 and later)
#   --tests        also builds every test and runs the core's unit tests
#                  (core_tests): the release's compiler, standard library and
#                  Qt take them too (the benchmarks are left out: a few small
#                  files that cost minutes of linking against the sanitized
#                  and unsanitized libraries on two cores)
# The .deb lands in OUTPUT; the compiler's warnings are in BUILD/warnings.txt.
set -euo pipefail
source=$1 build=$2 output=$3 variant=$4
tests=OFF
[[ ${5:-} == --tests ]] && tests=ON

cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDRALA_SANITIZE=OFF \
    -DONDRALA_TESTS="$tests" -DONDRALA_BENCH=OFF -DONDRALA_GNOME_SHELL_EXTENSION="$variant" >/dev/null
# Only what is compiled now shows its warnings: the build directory is kept
# between runs, so a file is looked at again when it changes.
if ! cmake --build "$build" -j "$(nproc)" >"$build/compile.log" 2>&1; then
    grep -E -A5 'error:|Error ' "$build/compile.log" | head -60 >&2
    exit 1
fi
grep -E 'warning:' "$build/compile.log" | sort -u >"$build/warnings.txt" || true
cat "$build/warnings.txt"
if [[ $tests == ON ]]; then
    # The core's own: they need no desktop, no session bus and no display.
    if ! "$build/tests/core_tests" --gtest_brief=1 >"$build/core_tests.log" 2>&1; then
        cat "$build/core_tests.log" >&2
        exit 1
    fi
    tail -1 "$build/core_tests.log"
fi

rm -rf "$build/deb"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/deb" >/dev/null
mkdir -p "$output"
cp "$build"/deb/ondrala_*.deb "$output"/
ls "$build"/deb/ondrala_*.deb | xargs -n1 basename
