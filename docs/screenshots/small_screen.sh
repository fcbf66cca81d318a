#!/usr/bin/env bash
# Takes the README's screenshot of the signed-in window on a 1024 x 768 screen with a panel
# (trayer, holding the tray icon) along its bottom edge: the program against lanhe-sandbox,
# signed in with three receipts, one of them with a long order number.
#   bash docs/screenshots/small_screen.sh [BUILD_DIR]     (default: build)
set -euo pipefail
work_name=lanhe-small-screen screen=1024x768 strut=1
source "$(dirname "$0")/desktop.sh" "$@"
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
