#!/usr/bin/env bash
# The demo: installs what is missing, builds, and runs the receipt monitor against the local
# sandbox, which plays a whole day in a minute: the QR code, the scan, the welcome, receipts
# every few seconds (listed and spoken), a disconnection and the restart with a fresh QR code.
# Without a display it runs on a virtual one. A screenshot of each stage goes into the folder
# it names at the start. Ctrl-C ends everything it started.
#
#   scripts/demo.sh [--once]      --once: end by itself after the last stage
#
# Settings (environment): LANHE_BUILD_DIR (default build), LANHE_DEMO_SHOTS (the screenshot
# folder, default demo-shots), LANHE_DEMO_PACE_MS (time between receipts, default 4000),
# LANHE_DEMO_RECEIPTS (receipts before the disconnection, default 6), LANHE_DEMO_REQUEST_LOG
# (with --once: after the last stage the relaunched monitor is quit, which signs out, and the
# shapes of every request it sent, scripts/normalise_requests.py, go into this file; the log
# itself, as the sandbox gave it, into this file with .json added).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LANHE_BUILD_DIR:-$root/build}
shots=${LANHE_DEMO_SHOTS:-$root/demo-shots}
pace=${LANHE_DEMO_PACE_MS:-4000}
receipts=${LANHE_DEMO_RECEIPTS:-6}
once=0
[ "${1:-}" = --once ] && once=1

say() { printf 'demo: %s\n' "$*"; }

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target lanhe-monitor lanhe-sandbox

work=$(mktemp -d /tmp/lanhe-demo.XXXXXX)
mkdir -p "$shots" "$work/program"
# The program writes sz.ini and Restart.sh beside itself: give it a folder of its own.
cp "$build/src/app/lanhe-monitor" "$work/program/"
program="$work/program/lanhe-monitor"

pids=()
display_pid=
# Ends what the demo started, the relaunched monitor included (it is no child of this script;
# it is found by its executable, the copy in the demo's own folder).
finish() {
    trap - INT TERM EXIT
    local pid exe
    for pid in /proc/[0-9]*; do
        exe=$(readlink "$pid/exe" 2>/dev/null || true)
        [ "$exe" = "$program" ] && kill "${pid#/proc/}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait "${pids[@]}" 2>/dev/null || true
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
    rm -rf "$work"
    say "ended; screenshots in $shots"
}
trap finish EXIT
trap 'exit 130' INT TERM

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=1
    Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$work/display" 2>/dev/null &
    display_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$work/display")"
    openbox >/dev/null 2>&1 &
    pids+=($!)
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    pids+=($!)
    export QT_QPA_PLATFORM=xcb
    say "no display: running on the virtual display $DISPLAY"
fi

# The scan comes 8 s after the QR code, once the program's greetings are over and it polls,
# so that the scanning user's picture shows before the confirmation.
"$build/tools/sandbox/lanhe-sandbox" --state "$work/sandbox" --demo --demo-step-ms 8000 \
    --demo-pace-ms "$pace" --demo-disconnect-after "$receipts" >"$work/sandbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/sandbox/ready" ] && break; sleep 0.1; done
[ -e "$work/sandbox/ready" ] || { say "the sandbox did not start:"; cat "$work/sandbox.log"; exit 1; }
control=$(grep -o '"control": *"[^"]*"' "$work/sandbox/control.json" | sed 's/.*"\([^"]*\)"$/\1/')

# The demo's receipts go to a ledger of the demo's own, never the shop's.
XDG_DATA_HOME="$work/data" LANHE_CONFIG="$work/sandbox/config.ini" "$program" >"$work/monitor.log" 2>&1 &
pids+=($!)
say "the monitor runs; screenshots go to $shots (Ctrl-C ends the demo)"

status() { curl -s "http://$control/status" || true; }
login_state() { status | sed -n 's/.*"login":{[^}]*"state":"\([a-z_]*\)".*/\1/p'; }
latest_uuid() { status | sed -n 's/^{[^{]*"uuid":"\([^"]*\)".*/\1/p'; }

# Waits (up to `limit` seconds) until `check` prints `want`.
wait_for() {
    local want=$1 limit=$2 check=$3
    for _ in $(seq $((limit * 10))); do
        [ "$($check)" = "$want" ] && return 0
        sleep 0.1
    done
    say "gave up waiting for $want"
    return 1
}

shot() {
    sleep "${2:-1}"
    if import -window root "$shots/$1.png" 2>/dev/null; then
        say "stage $1: $shots/$1.png"
    else
        say "stage $1 (no screenshot: the display is not an X display)"
    fi
}
# The relaunched monitor ends by its quit sequence (SIGTERM), which signs out.
quit_relaunched() {
    local pid exe
    for pid in /proc/[0-9]*; do
        exe=$(readlink "$pid/exe" 2>/dev/null || true)
        [ "$exe" = "$program" ] && kill -TERM "${pid#/proc/}" 2>/dev/null || true
    done
    for _ in $(seq 50); do
        pgrep -f "^$program" >/dev/null || break
        sleep 0.1
    done
}
has_uuid() { [ -n "$(latest_uuid)" ] && echo yes; }

wait_for yes 30 has_uuid && shot 1-qr-code 1
wait_for scanned 30 login_state && shot 2-scanned 1
wait_for signed_in 30 login_state && shot 3-welcome 1
sleep "$(( pace * 3 / 1000 ))"
shot 4-receipts 1
wait_for disconnected $(( pace * receipts / 1000 + 60 )) login_state && shot 5-disconnected 1
first=$(latest_uuid)
for _ in $(seq 300); do
    now=$(latest_uuid)
    [ -n "$now" ] && [ "$now" != "$first" ] && break
    sleep 0.1
done
shot 6-restarted 1.5

if [ "$once" = 1 ]; then
    say "all stages done"
    if [ -n "${LANHE_DEMO_REQUEST_LOG:-}" ]; then
        quit_relaunched
        curl -s "http://$control/log" >"$LANHE_DEMO_REQUEST_LOG.json"
        python3 "$root/scripts/normalise_requests.py" <"$LANHE_DEMO_REQUEST_LOG.json" \
            >"$LANHE_DEMO_REQUEST_LOG"
        say "request shapes in $LANHE_DEMO_REQUEST_LOG"
    fi
    exit 0
fi
say "all stages done; the demo goes on (Ctrl-C ends it)"
while true; do sleep 1; done
