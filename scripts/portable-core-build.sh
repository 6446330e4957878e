#!/usr/bin/env bash
# Builds the core (ondrala_core: app/, backdrops/, session/, menubar/ and the
# platform/*.h interfaces) and its unit tests with clang and LLVM's libc++,
# without Qt and without the Linux layer, and runs the unit tests. The core is
# what another platform's layer would link, built by another compiler and
# standard library: this keeps it to portable C++20 on Debian's tools.
#
# Usage: scripts/portable-core-build.sh [BUILD]   (default: build/clang-libcxx)
#
# GoogleTest is compiled here from Debian's sources (/usr/src/googletest, the
# googletest package) with the same compiler and library: Debian's own
# libgtest is built against libstdc++ and does not link with libc++. It is
# built once per BUILD directory and installed under it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build/clang-libcxx}")
gtest_source=/usr/src/googletest
jobs=2

for tool in clang clang++; do
    if ! command -v "$tool" >/dev/null; then
        echo "portable-core-build: $tool is missing (scripts/deps.sh --tests installs it)" >&2
        exit 1
    fi
done
if [[ ! -f $gtest_source/CMakeLists.txt ]]; then
    echo "portable-core-build: GoogleTest's sources are missing in $gtest_source (package googletest)" >&2
    exit 1
fi

export CC=clang CXX=clang++
libcxx=-stdlib=libc++
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

gtest_prefix=$build/googletest
if [[ ! -f $gtest_prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
    cmake -S "$gtest_source" -B "$build/googletest-build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="$libcxx" -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
        "${launcher[@]}" >/dev/null
    cmake --build "$build/googletest-build" -j "$jobs" >/dev/null
    cmake --install "$build/googletest-build" >/dev/null
fi

# The prefix path makes find_package(GTest) take the libc++ GoogleTest, not
# the system's. Warnings are errors here: a construct that only g++ accepts
# quietly is what this build is for.
cmake -S "$here" -B "$build/ondrala" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$libcxx -Werror" -DCMAKE_PREFIX_PATH="$gtest_prefix" \
    -DONDRALA_LINUX=OFF -DONDRALA_TESTS=ON -DONDRALA_BENCH=OFF -DONDRALA_SANITIZE=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$build/ondrala" -j "$jobs" --target core_tests

# The test binary itself, not ctest: one process for all the unit tests.
"$build/ondrala/tests/core_tests" --gtest_brief=1
