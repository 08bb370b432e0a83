#!/usr/bin/env bash
# Builds the soak test under AddressSanitizer + UndefinedBehaviorSanitizer (LeakSanitizer checks
# at exit) in build-asan/ and runs it for a number of measurement messages: the four windows on
# the simulated board, with faults injected, devices unplugged under running measurements and
# bad input everywhere. Prints the test's figures, the wall time and the peak memory; exits
# non-zero when the test fails or a sanitizer reports.
#   ./scripts/run-soak.sh [measurement messages, default 100000]
#   MX7730_SOAK_SEED=...  replays the session of a seed that an earlier run printed
#   MX7730_SOAK_TRACE=1   prints every action to the log as it happens
#   BUILD_DIR=...         build somewhere else than build-asan/ (relative to the project, or absolute)
set -euo pipefail
cd "$(dirname "$0")/.."
messages=${1:-100000}
case "$messages" in
    '' | *[!0-9]*) echo "usage: $0 [measurement messages]" >&2; exit 2 ;;
esac
./scripts/install-deps.sh

build=${BUILD_DIR:-build-asan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_SANITIZE=ON -DMX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target soak_tests

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export MX7730_SOAK_MESSAGES=$messages
log="$build/soak.log"
usage="$build/soak.time"
rm -f "$usage"
runner=()
[ -x /usr/bin/time ] && runner=(/usr/bin/time -v -o "$usage")

echo "== soak: $messages measurement messages, log in $log"
set +e
"${runner[@]}" "$build/tests/soak/soak_tests" >"$log" 2>&1
status=$?
set -e
grep -E '^\[soak\]|^\[ *(OK|FAILED) *\]|Failure|ERROR: (Address|Leak)Sanitizer|runtime error' "$log" || true
if [ -f "$usage" ]; then
    wall=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$usage")
    peak=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$usage")
    echo "== wall time: ${wall:-?}, peak memory: $(( ${peak:-0} / 1024 )) MB (with the sanitizers' shadow memory)"
else
    echo "== peak memory: see the test's own maxrss line above"
fi
if [ "$status" -ne 0 ]; then
    echo "== soak FAILED (exit $status); log: $log"
    exit "$status"
fi
echo "== soak passed"
