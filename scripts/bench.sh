#!/usr/bin/env bash
# Runs the benchmarks: installs what is missing, builds (as the program ships), and runs every
# lanhe_bench_* program. The program's figures (receipt to speech, idle CPU, memory, a burst
# of receipts, round trips over a 60 ms link, receipts from the cached clips) run the real lanhe-monitor against the sandbox; the ones with the
# announcements off untick the check box with a mouse click, so without a display they run on
# a virtual one.
#
#   scripts/bench.sh [NAME...]     NAME: run only lanhe_bench_NAME (e.g. receipt_burst)
#
# Each runs through scripts/run_benchmark.sh: a benchmark that errors (a non-zero exit, or
# one that reports an error) fails this script, which names it at the end.
#
# Settings: LANHE_BENCH_BUILD_DIR (default build-bench), LANHE_BENCH_IDLE_S (the idle
# measurement's length, default 60), LANHE_BENCH_RECEIPTS (receipts of the round-trip
# measurement, default 10; each takes some nine seconds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANHE_BENCH_BUILD_DIR:-$root/build-bench}
# shellcheck source=private_display.sh
source "$root/scripts/private_display.sh"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(lanhe-monitor lanhe-sandbox)
for source in "$root"/bench/*.cpp; do targets+=("lanhe_bench_$(basename "$source" .cpp)"); done
cmake --build "$build" --target "${targets[@]}"

display_pid=
finish() {
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
    rm -f "${display_file:-}"
}
trap finish EXIT
if [ -z "${DISPLAY:-}" ]; then
    start_private_display
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

if [ $# -gt 0 ]; then
    programs=()
    for name in "$@"; do programs+=("$build/bench/lanhe_bench_$name"); done
else
    programs=("$build"/bench/lanhe_bench_*)
fi
status=0
failed=()
for program in "${programs[@]}"; do
    echo "== $(basename "$program")"
    if ! bash "$root/scripts/run_benchmark.sh" "$program"; then
        status=1
        failed+=("$(basename "$program")")
    fi
done
[ $status -eq 0 ] || echo "bench.sh: failed: ${failed[*]}" >&2
exit $status
