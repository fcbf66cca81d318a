#!/usr/bin/env bash
# Takes the README's screenshots of the window and its tray icon: a virtual display with a
# window manager (openbox) and a tray host (trayer), the program against lanhe-sandbox, one
# picture per stage (QR code, scanned, signed in with two receipts), then the history window
# over three days (two earlier days put into the ledger beforehand).
#   bash docs/screenshots/take.sh [BUILD_DIR]     (default: build)
set -euo pipefail
work_name=lanhe-screenshots screen=1280x800
source "$(dirname "$0")/desktop.sh" "$@"
TMPDIR="$work" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy LANHE_CONFIG="$work/sandbox/config.ini" \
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

ledger="$work/data/lanhe-monitor/receipts.sqlite3"
earlier() {  # DAYS_AGO NUMBER AMOUNT FEN CLOCK REMARK CODE
    local day
    day=$(date -d "-$1 day" +%F)
    sqlite3 "$ledger" "INSERT INTO receipts (dedup_key, business_day, number, amount, fen,
        time_text, remark, match_code, arrived_utc_ms, arrived_clock, user_name, nickname)
        VALUES ('$7', '$day', $2, '$3', $4, '$day $5', '$6', '$7', 0, '$5', '@shop', '澜禾小店')"
}
earlier 2 1 25.00 2500 09:12:40 早餐 1766100001
earlier 2 2 6.50 650 10:03:15 豆浆 1766100002
earlier 1 1 128.00 12800 12:30:02 '午餐, 两位' 4200000987
earlier 1 2 15.80 1580 18:45:51 '他说"好吃"' 1766200003
main=$(xdotool search --name "亲爱的" | head -1)
xdotool mousemove --window "$main" 660 188 click 1   # the history button
sleep 2
history=$(xdotool search --name "^收款记录$" | head -1)
xdotool windowmove "$history" 250 150
sleep 1
# The "from" date has the focus: two days back in its day field, then 查询.
xdotool key --window "$history" Tab Tab Down Down
xdotool mousemove --window "$history" 293 23 click 1
sleep 1
import -frame -window "$history" "$out/history.png"
echo "screenshots in $out"
