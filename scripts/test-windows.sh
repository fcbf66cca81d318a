#!/usr/bin/env bash
# Cross-builds the Windows program's libraries and unit tests with mingw-w64 and runs the
# tests under wine (each test program in a fresh wine prefix): installs what is missing from
# packages-windows.txt, configures build-windows with cmake/mingw-w64.cmake, builds, runs ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANHE_WINDOWS_BUILD_DIR:-$root/build-windows}
jobs=${LANHE_JOBS:-$(nproc)}
LANHE_PACKAGES="$root/scripts/packages-windows.txt" bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DLANHE_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
