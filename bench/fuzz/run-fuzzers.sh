#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds,
# starting from the seed corpora beside this script.
#
#   bench/fuzz/run-fuzzers.sh [SECONDS]      60 by default
#
# Prints each target's executions; exits non-zero when a target crashes,
# hangs, leaks or trips a sanitizer (the reproducer is left in the build
# directory, printed). ONDRALA_FUZZ_BUILD_DIR sets where things are built.
set -euo pipefail

readonly here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly root=$(cd "$here/../.." && pwd)
readonly seconds=${1:-60}
readonly build=${ONDRALA_FUZZ_BUILD_DIR:-$root/build/fuzz}
readonly clang=/usr/bin/clang++

[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }
[[ -x $clang ]] || { echo "run-fuzzers: $clang is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
mkdir -p "$build"

flags=(-std=c++20 -g -O1 -Wall -Wextra -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -fno-omit-frame-pointer -I"$root")

# target name, then the core sources it needs besides its own file.
declare -A sources=(
    [live-state]="session/LiveState.cpp"
    [preferences]="app/JsonPreferenceStore.cpp app/PreferenceAccess.cpp session/AtomicFile.cpp backdrops/Palette.cpp session/StreamingAppFollower.cpp"
)
declare -A mains=([live-state]=LiveStateFuzzer.cpp [preferences]=PreferenceFileFuzzer.cpp)

build_target() {
    local name=$1 binary="$build/$1-fuzzer" files=("$here/${mains[$1]}") src
    for src in ${sources[$name]}; do
        files+=("$root/$src")
    done
    # Rebuild only when a source or header of the project changed.
    if [[ -x $binary ]] && [[ -z $(find "${files[@]}" "$root/app" "$root/session" "$root/backdrops" \
        "$root/platform" -maxdepth 1 -newer "$binary" -name '*.[ch]*' -print -quit) ]]; then
        return 0
    fi
    echo "run-fuzzers: building $name"
    "$clang" "${flags[@]}" "${files[@]}" -o "$binary.new"
    mv "$binary.new" "$binary"
}

failures=0
for name in live-state preferences; do
    build_target "$name"
    work="$build/corpus-$name"
    mkdir -p "$work" "$build/artifacts"
    log="$build/$name.log"
    status=0
    # New inputs go to the first directory, so the seeds in the source tree
    # stay as they are. -timeout makes a slow input a failure (a hang).
    (cd "$build" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "./$name-fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=65536 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
        "$work" "$here/corpus/$name") >"$log" 2>&1 || status=$?
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    echo "run-fuzzers: $name: ${runs:-?} executions in ${seconds}s, exit status $status"
    if ((status != 0)); then
        failures=$((failures + 1))
        grep -E 'ERROR|SUMMARY|Test unit written|runtime error|abort|deadly signal' "$log" | head -20 || true
        echo "run-fuzzers: full log: $log" >&2
    fi
done
exit $((failures == 0 ? 0 : 1))
