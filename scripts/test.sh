#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, runs the whole suite, then builds the
# Debian package and checks it (scripts/package_check.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANHE_BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DLANHE_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
bash "$root/scripts/package_check.sh" "$build"
