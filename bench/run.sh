#!/usr/bin/env bash
# Every figure of BENCHMARKS.md with one command: builds Ondrala optimised
# (build/bench), runs the in-process benchmarks, then the real program against
# the reference script on a virtual XFCE desktop.
#
#   bench/run.sh [--cycles N] [--idle-seconds S]     (defaults 10 and 60)
#
# Needs what scripts/deps.sh --tests installs, and root for `unshare -n`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDRALA_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target core_bench ondrala
echo "== in-process (Google Benchmark)"
"$build/bench/core_bench"
echo "== the real program on a virtual desktop"
PYTHONPATH="$here/tests/pylib" /usr/bin/python3 bench/desktop-bench.py \
    --program "$build/platform/linux/shell/ondrala" "$@"
