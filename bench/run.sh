#!/usr/bin/env bash
# Every figure of BENCHMARKS.md with one command: builds Ondrala optimised
# (build/bench), runs the in-process benchmarks, then the real program against
# the reference script on a virtual XFCE desktop.
#
#   bench/run.sh [--cycles N] [--idle-seconds S]     (defaults 10 and 60)
#   bench/run.sh --lanes xfce,plasma,gnome [--cycles N] [--idle-seconds S]
#   bench/run.sh --lanes debian13-plasma,debian13-gnome
#
# With --lanes, the desktop part runs on each lane named, in turn:
# bench/desktop-bench.py (given the other options) and bench/lane-bench.py's
# wake-ups and start-up on XFCE; bench/lane-bench.py on GNOME and Plasma
# (wake-ups, start-up, Go Live and End Live against the minimal script;
# options for it in LANE_BENCH_ARGS, e.g. "--cycles 30"). The debian13-
# lanes run bench/lane-bench.py on Debian 13's Plasma 6 and GNOME 48 in the
# trixie root (build/bench/debian13-root, made or restored by
# scripts/debian13-root.sh; see README.md), with the same program.
#
# Needs what scripts/deps.sh --tests installs, and root for `unshare -n`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
lanes=""
args=()
while (($#)); do
    case $1 in
    --lanes) lanes=${2:?--lanes needs a list, e.g. xfce,plasma,gnome} && shift 2 ;;
    --lanes=*) lanes=${1#--lanes=} && shift ;;
    *) args+=("$1") && shift ;;
    esac
done
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDRALA_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target core_bench ondrala
echo "== in-process (Google Benchmark)"
"$build/bench/core_bench"
program="$build/platform/linux/shell/ondrala"
if [[ -z $lanes ]]; then
    echo "== the real program on a virtual desktop"
    PYTHONPATH="$here/tests/pylib" /usr/bin/python3 bench/desktop-bench.py \
        --program "$program" "${args[@]}"
    exit 0
fi
IFS=, read -r -a chosen <<<"$lanes"
for lane in "${chosen[@]}"; do
    echo "== lane $lane ($(uptime))"
    case $lane in
    xfce)
        PYTHONPATH="$here/tests/pylib" /usr/bin/python3 bench/desktop-bench.py \
            --program "$program" "${args[@]}"
        ;;
    plasma | gnome) ;;
    debian13-plasma | debian13-gnome)
        root="$here/$build/debian13-root"
        bash scripts/debian13-root.sh "$root"
        cmake --build "$build" --target ondrala_gnome_shell_modules
        # shellcheck disable=SC2086 # LANE_BENCH_ARGS is a list of words
        bash scripts/debian13-run.sh "$root" -- /usr/bin/env PYTHONPATH="$here/tests/pylib" \
            /usr/bin/python3 "$here/bench/lane-bench.py" --lane "${lane#debian13-}" \
            --program "$here/$program" ${LANE_BENCH_ARGS:-} --extension-dir \
            "$here/$build/platform/linux/gnome-shell/modules/windows@ondrala.org"
        continue
        ;;
    *)
        echo "bench/run.sh: unknown lane $lane (xfce, plasma, gnome, debian13-plasma," \
            "debian13-gnome)" >&2
        exit 2
        ;;
    esac
    # shellcheck disable=SC2086 # LANE_BENCH_ARGS is a list of words
    PYTHONPATH="$here/tests/pylib" /usr/bin/python3 bench/lane-bench.py --lane "$lane" \
        --program "$program" ${LANE_BENCH_ARGS:-}
done
