#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a while on its seed
# corpus, then prints how many inputs ran and the peak memory. Exits non-zero when a target
# crashes or breaks an invariant; the input that did it is left in build-fuzz/artifacts/<target>/.
#   ./scripts/run-fuzz.sh [seconds per target, default 60]
# New corpus entries go to build-fuzz/corpus/<target>/; the seeds in fuzz/corpus/ stay as they are.
#   BUILD_DIR=...  build somewhere else than build-fuzz/ (relative to the project, or absolute)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# clang and its libFuzzer and sanitizer runtimes besides the usual packages.
./scripts/install-deps.sh clang-14 libclang-rt-14-dev

build=${BUILD_DIR:-build-fuzz}
targets=(fuzz_text_conversion fuzz_number_format fuzz_parameter_record fuzz_recording_reader)
# Coverage and sanitizers for every library the targets link; the targets add the fuzzer's main.
instrumentation="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_FUZZ=ON \
    -DMX_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$instrumentation" >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target/"
    log="$build/$target.log"
    mkdir -p "$corpus" "$artifacts"
    echo "== $target, ${seconds} s"
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts")
    [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
    status=0
    "$build/fuzz/$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
    echo "   executions: ${runs:-?}, peak memory: ${peak:-?} MB, corpus: $(find "$corpus" -type f | wc -l) entries"
    if [ "$status" -ne 0 ]; then
        echo "   FAILED (exit $status); log: $log"
        grep -E 'ERROR|invariant broken|runtime error|Test unit written' "$log" | head -n 10 | sed 's/^/   /'
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]}"
    exit 1
fi
echo "No crashes."
