# What the screenshot scripts share (sourced, with their own arguments): a work folder that
# goes at the end, a virtual display of `screen` (e.g. 1280x800) with a window manager
# (openbox) and a tray host (trayer; `strut=1` makes it keep its strip of the screen free),
# lanhe-sandbox with `call` for its control API, and a copy of the program in the work folder,
# so that nothing is left beside the build's executable. The sourcing script sets
# `work_name` and `screen` first.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/screenshots"
work=$(mktemp -d "/tmp/$work_name-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb
sleep 1
openbox >/dev/null 2>&1 & pids+=($!)
strut_args=()
[ "${strut:-0}" = 1 ] && strut_args=(--SetPartialStrut true)
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
       --height 32 --SetDockType true "${strut_args[@]}" --transparent false \
       --tint 0xdddddd >/dev/null 2>&1 & pids+=($!)
sleep 1

"$build/tools/sandbox/lanhe-sandbox" --state "$work/sandbox" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -e "$work/sandbox/ready" ] && break; sleep 0.1; done
control=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['control'])" \
          "$work/sandbox/control.json")
call() { curl -s -X POST "http://$control/$1" -d "${2:-{\}}" >/dev/null; }

cp "$build/src/app/lanhe-monitor" "$work/"
