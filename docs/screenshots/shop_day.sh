#!/usr/bin/env bash
# Takes the README's screenshots of a shop's day: the signed-in window made larger, the counter
# display (收银台显示) and the day's close (日结): the program against lanhe-sandbox with three
# receipts, the rest of the day's receipts put into the ledger beforehand.
#   bash docs/screenshots/shop_day.sh [BUILD_DIR]     (default: build)
set -euo pipefail
work_name=lanhe-shop-day screen=1280x800
source "$(dirname "$0")/desktop.sh" "$@"
run() {
    TMPDIR="$work" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy \
        LANHE_CONFIG="$work/sandbox/config.ini" "$work/lanhe-monitor" "$@"
}
run >/dev/null 2>&1 & pids+=($!)
sleep 5
call scan
sleep 2
call confirm
sleep 3

# The morning's receipts, as an earlier run of the day would have kept them.
ledger="$work/data/lanhe-monitor/receipts.sqlite3"
today=$(date +%F)
number=100
for at in 08:05 08:40 09:15 09:20 09:55 11:30 11:42 11:48 12:05 12:10 12:31 13:02 14:20; do
    number=$((number + 1))
    sqlite3 "$ledger" "INSERT INTO receipts (dedup_key, business_day, number, amount, fen,
        time_text, remark, match_code, arrived_utc_ms, arrived_clock, user_name, nickname)
        VALUES ('k$number', '$today', $number, '18.00', 1800, '$today $at:00', '', '$number',
        $(date -d "$today $at" +%s)000, '$at:00', '@shop', '澜禾小店')"
done
call messages '{"kind":"receipt","layout":1,"amount":"12.50","remark":"谢谢老板"}'
sleep 3
call messages '{"kind":"receipt","layout":2,"amount":"8.00","remark":"小李"}'
sleep 3
call messages '{"kind":"receipt","layout":1,"amount":"128.00","remark":"午餐，两位"}'
sleep 3

main=$(xdotool search --name "亲爱的" | head -1)
xdotool windowmove "$main" 40 40 windowsize "$main" 1000 460
sleep 2
import -frame -window "$main" "$out/resized.png"

# The window's own menu (a right click on its background): 显示, 收款记录, 重播上一笔, 收银台显示.
xdotool mousemove --window "$main" 100 300 click 3
sleep 1
xdotool key Down Down Down Down Return
sleep 2
counter=$(xdotool search --name "^收银台显示$" | head -1)
xdotool windowmove "$counter" 120 120 windowsize "$counter" 720 420
sleep 2
import -frame -window "$counter" "$out/counter-display.png"

# The day's close as the window and the printout draw it.
run --day-report "$work/day-close.csv" >/dev/null 2>&1
cp "$work/day-close.png" "$out/day-close.png"
echo "screenshots in $out: resized.png counter-display.png day-close.png"
