#!/usr/bin/env bash
# Runs one benchmark program and fails when it fails: a non-zero exit, or a benchmark that
# reported an error (state.SkipWithError, which Google Benchmark itself lets exit with 0), or
# none that ran at all. Without a display it runs on a virtual one of its own (the program's
# benchmarks click a check box). scripts/bench.sh and the suite's bench-smoke tests use it.
#
#   scripts/run_benchmark.sh PROGRAM [BENCHMARK ARGUMENTS...]
set -uo pipefail
# shellcheck source=private_display.sh
source "$(dirname "$0")/private_display.sh"
program=$1
shift
results=$(mktemp)
display_pid=
finish() {
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null
    rm -f "$results" "${display_file:-}"
}
trap finish EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    start_private_display
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

"$program" --benchmark_counters_tabular=true --benchmark_out="$results" \
    --benchmark_out_format=json "$@"
status=$?
if [ $status -ne 0 ]; then
    echo "$(basename "$program"): exited with $status" >&2
    exit 1
fi
python3 - "$program" "$results" <<'PY'
import json, os, sys
name = os.path.basename(sys.argv[1])
try:
    runs = json.load(open(sys.argv[2])).get("benchmarks", [])
except (OSError, ValueError) as error:
    sys.exit(f"{name}: no results ({error})")
failed = [run for run in runs if run.get("error_occurred")]
for run in failed:
    print(f"{name}: {run.get('name')} failed: {run.get('error_message', '')}", file=sys.stderr)
if not runs:
    sys.exit(f"{name}: no benchmark ran")
sys.exit(1 if failed else 0)
PY
