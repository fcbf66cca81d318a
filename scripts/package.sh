#!/usr/bin/env bash
# A shop's install: installs only what building the program needs (packages-build.txt),
# builds the program and its Debian package alone (no tests, fuzz targets, benchmarks or
# sandbox) in build-package/, and prints the package's path. Then:
#   sudo apt install ./build-package/lanhe-monitor_*_amd64.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANHE_PACKAGE_BUILD_DIR:-$root/build-package}
bash "$root/scripts/setup.sh" "$root/scripts/packages-build.txt"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANHE_DEVELOPER_TREE=OFF >/dev/null
cmake --build "$build" --target package -j"${LANHE_JOBS:-4}" >/dev/null
ls "$build"/lanhe-monitor_*_amd64.deb
