#!/usr/bin/env bash
# Takes the README's screenshots of the status line: the window when the network is down at
# start (the login's hosts point where nothing listens, so the picture box says why there is no
# QR code), and the window while watching, after a receipt, with the tray icon in trayer. The
# program keeps the shop's time (Beijing), as the receipts' own times are.
#   bash docs/screenshots/status.sh [BUILD_DIR]     (default: build)
set -euo pipefail
work_name=lanhe-status-shots screen=1280x800
source "$(dirname "$0")/desktop.sh" "$@"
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
