#!/usr/bin/env bash
# Takes the README's screenshots of the status line: the window when the network is down at
# start (the login's hosts point where nothing listens, so the picture box says why there is no
# QR code), and the window while watching, after a receipt, with the tray icon in trayer. The
# program keeps the shop's time (Beijing), as the receipts' own times are.
#   bash docs/screenshots/status.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/screenshots"
work=$(mktemp -d /tmp/lanhe-status-shots-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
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
run() {  # CONFIG
    TZ=Asia/Shanghai TMPDIR="$work" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy LANHE_CONFIG="$1" \
        "$work/lanhe-monitor" >/dev/null 2>&1 &
    program=$!
    pids+=($program)
}

# Port 1 of the loopback: nothing listens there, every connection is refused.
sed -E 's/^(web|login|qr) = .*/\1 = 127.0.0.1:1/' "$work/sandbox/config.ini" > "$work/down.ini"
run "$work/down.ini"
sleep 5
import -window root "$out/no-network.png"
kill "$program"
wait "$program" 2>/dev/null || true
sleep 1

run "$work/sandbox/config.ini"
sleep 5
call confirm
sleep 3
call messages '{"kind":"receipt","layout":1,"amount":"12.50","remark":"谢谢老板"}'
sleep 3
import -window root "$out/watching.png"
echo "screenshots in $out"
