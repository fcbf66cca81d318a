#!/usr/bin/env bash
# Takes the README's screenshot of the signed-in window on a 1024 x 768 screen with a panel
# (trayer, holding the tray icon) along its bottom edge: the program against lanhe-sandbox,
# signed in with three receipts, one of them with a long order number.
#   bash docs/screenshots/small_screen.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/screenshots"
work=$(mktemp -d /tmp/lanhe-small-screen-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
sleep 1
openbox >/dev/null 2>&1 & pids+=($!)
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
       --height 32 --SetDockType true --SetPartialStrut true --transparent false \
       --tint 0xdddddd >/dev/null 2>&1 & pids+=($!)
sleep 1

"$build/tools/sandbox/lanhe-sandbox" --state "$work/sandbox" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -e "$work/sandbox/ready" ] && break; sleep 0.1; done
control=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['control'])" \
          "$work/sandbox/control.json")
call() { curl -s -X POST "http://$control/$1" -d "${2:-{\}}" >/dev/null; }

# A copy of its own, so that nothing is left beside the build's executable.
cp "$build/src/app/lanhe-monitor" "$work/"
TMPDIR="$work" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy LANHE_CONFIG="$work/sandbox/config.ini" \
    "$work/lanhe-monitor" >/dev/null 2>&1 & pids+=($!)
sleep 5
call scan
sleep 2
call confirm
sleep 3
call messages '{"kind":"receipt","layout":1,"amount":"12.50","remark":"谢谢老板"}'
sleep 3
call messages '{"kind":"receipt","layout":2,"amount":"8.00","remark":"小李"}'
sleep 3
call messages '{"kind":"receipt","layout":1,"amount":"128.00","remark":"午餐，两位"}'
sleep 3
main=$(xdotool search --name "亲爱的" | head -1)
xwininfo -id "$main" -frame | grep -E "Absolute|Width|Height" || true
import -window root "$out/small-screen-1024x768.png"
echo "screenshot in $out/small-screen-1024x768.png"
