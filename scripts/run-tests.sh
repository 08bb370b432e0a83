#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a plain build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the simulated library's own tests under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=${JOBS:-2}
# Each step says when it began (seconds since the start), so that a slow CI run shows where its
# time went.
step() { echo "== $* (at ${SECONDS} s)"; }
run_suite() {
    local dir=$1; shift
    local targets=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    if [ "$targets" = all ]; then
        cmake --build "$dir" -j"$jobs"
        step "tests of $dir"
        ctest --test-dir "$dir" --output-on-failure -j"$jobs"
    else
        cmake --build "$dir" -j"$jobs" --target "$targets"
        ctest --test-dir "$dir" --output-on-failure -j"$jobs" -R "^${targets%%_tests}"
    fi
}

# Line tables are all a failure's stack trace needs, and the sanitizers' own advice is -O1: both
# take a third or more off the compile time of the Qt-heavy test sources.
step "plain build"
run_suite build all -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
step "AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-asan all -DMX_SANITIZE=ON -DMX_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
step "ThreadSanitizer (simulated library)"
if [ -d sim ]; then
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_TSAN=ON -DMX_BUILD_BENCH=OFF >/dev/null
    cmake --build build-tsan -j"$jobs" --target sim_tests
    TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/sim/sim_tests
fi
echo "All tests passed in ${SECONDS} s."
