#!/usr/bin/env bash
# Installs what is missing, builds every target once under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test in that build, then the simulated library's own
# tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=${JOBS:-2}
# Each step says when it began (seconds since the start), so that a slow run shows where its
# time went.
step() { echo "== $* (at ${SECONDS} s)"; }

# A compiler cache, when there is one, makes a second run on this machine quick; nothing
# depends on it. The precompiled headers of the tests need its sloppiness on their definitions.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$PWD CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# One instrumented build of everything: the program, the command line, the simulator, the tools,
# the benchmarks and the tests. Line tables are all a failure's stack trace needs, and the
# sanitizers' own advice is -O1.
step "build (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" "${launcher[@]}" >/dev/null
cmake --build build-asan -j"$jobs"

step "tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

step "ThreadSanitizer (simulated library)"
if [ -d sim ]; then
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_TSAN=ON -DMX_BUILD_BENCH=OFF \
          "${launcher[@]}" >/dev/null
    cmake --build build-tsan -j"$jobs" --target sim_tests
    TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/sim/sim_tests
fi
echo "All tests passed in ${SECONDS} s."
