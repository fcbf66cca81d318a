#!/usr/bin/env bash
# Builds every fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for SECONDS (default 60), all at once, one process per target. Fails when any
# target finds a crash, a leak, undefined behaviour, a time-out or runaway memory; the findings
# are kept under the build folder's fuzz-findings/ with the command that reproduces each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANHE_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
jobs=${LANHE_FUZZ_JOBS:-$(nproc)}

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DLANHE_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target fuzz_targets -j "$jobs"

targets=$(sed -n '/^set(fuzz_targets/,/)/p' "$root/fuzz/CMakeLists.txt" | sed 's/set(fuzz_targets//; s/)//' | tr -s ' ' '\n' | sed '/^$/d')
findings=$build/fuzz-findings
logs=$build/fuzz-logs
rm -rf "$findings" "$logs"
mkdir -p "$findings" "$logs"

run_target() {
    local name=$1 binary=$build/fuzz/${1}_fuzz
    # New inputs go to a working corpus in the build folder; the seeds stay as they are.
    local work=$build/fuzz-corpus/$name
    mkdir -p "$work" "$findings/$name"
    local dict=()
    [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "${dict[@]}" -artifact_prefix="$findings/$name/" \
        "$work" "$root/fuzz/corpus/$name" >"$logs/$name.log" 2>&1
}

running=0
for name in $targets; do
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

failed=0
for name in $targets; do
    runs=$(grep -o 'Done [0-9]* runs' "$logs/$name.log" | tail -1 || true)
    found=$(find "$findings/$name" -type f | sort)
    if [ -n "$found" ] || [ -z "$runs" ]; then
        failed=1
        echo "FAIL $name (log: $logs/$name.log)"
        grep -m1 -E 'ERROR: |runtime error:|SUMMARY:' "$logs/$name.log" || true
        for file in $found; do
            echo "  reproduce: $build/fuzz/${name}_fuzz $file"
            echo "  keep as a test: cp $file $root/fuzz/corpus/$name/"
        done
    else
        echo "ok   $name: $runs in ${seconds} s"
    fi
done
exit "$failed"
