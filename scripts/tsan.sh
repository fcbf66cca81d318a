#!/usr/bin/env bash
# Builds the program and its tests with ThreadSanitizer in build-tsan and runs the tests where
# threads meet: the monitor's, the voice's, and the program's login, status line, restart and
# quit. The first data race ends its test program with the two stacks and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANHE_TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${LANHE_JOBS:-4}
# Warnings stay warnings here: at -O1 with the sanitizer's instrumentation GCC 12 reports
# out-of-bounds writes inside the standard library that cannot happen; the normal build keeps
# every warning an error.
cmake -S "$root" -B "$build" -G Ninja -DLANHE_WERROR=OFF -DLANHE_SANITIZE=thread \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what these tests run: their test programs, the program itself and the sandbox.
cmake --build "$build" -j "$jobs" --target lanhe_monitor_tests lanhe_voice_tests lanhe_app_tests \
    lanhe-monitor lanhe-sandbox lanhe-notification-recorder
# The suppressions name libraries that are not built with the sanitizer, never this program.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=$root/scripts/tsan.supp"
app_tests='^(StartUp|LoginLoop|LoginLoopTiming|ProgramTimings|LoginTest|StatusLineTest|RestartBatchText|RestartOptions|RestartScriptText|RestartTemplate|ShortPathName|WaitPumping|InTempFolder|ProgramQuitTest)[./]'
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 -L '^(monitor|voice)$' || status=1
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 -L '^app$' -R "$app_tests" || status=1
exit $status
