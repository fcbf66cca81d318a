#!/usr/bin/env bash
# Takes the README's screenshots of the window and its tray icon: a virtual display with a
# window manager (openbox) and a tray host (trayer), the program against lanhe-sandbox, one
# picture per stage (QR code, scanned, signed in with two receipts).
#   bash docs/screenshots/take.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/screenshots"
work=$(mktemp -d /tmp/lanhe-screenshots-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 & pids+=($!)
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
       --height 32 --SetDockType true --transparent false --tint 0xdddddd >/dev/null 2>&1 & pids+=($!)
sleep 1

"$build/tools/sandbox/lanhe-sandbox" --state "$work/sandbox" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -e "$work/sandbox/ready" ] && break; sleep 0.1; done
control=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['control'])" \
          "$work/sandbox/control.json")
call() { curl -s -X POST "http://$control/$1" -d "${2:-{\}}" >/dev/null; }

# A copy of its own, so that nothing is left beside the build's executable.
cp "$build/src/app/lanhe-monitor" "$work/"
TMPDIR="$work" SDL_AUDIODRIVER=dummy LANHE_CONFIG="$work/sandbox/config.ini" \
    "$work/lanhe-monitor" >/dev/null 2>&1 & pids+=($!)
sleep 5
import -window root "$out/login.png"
call scan
sleep 2
import -window root "$out/scanned.png"
call confirm
sleep 3
call messages '{"kind":"receipt","layout":1,"amount":"12.50","remark":"谢谢老板"}'
sleep 3
call messages '{"kind":"receipt","layout":2,"amount":"8.00","remark":"小李"}'
sleep 3
import -window root "$out/monitoring.png"
echo "screenshots in $out"
