#!/usr/bin/env bash
# lanhe-monitor.exe under wine against the sandbox, which runs natively: the QR code fetched,
# the login confirmed, a receipt pushed and fetched, then the quit sequence (the logout) that
# taskkill asks for.
# Usage: monitor_end_to_end.sh MONITOR_EXE SANDBOX. Skipped (77) without the Linux build's
# sandbox. The sandbox's hosts speak HTTPS with a CA of its own; WinHTTP trusts the system's
# roots alone, so the CA goes into the wine prefix's root store (a registry key, as Windows keeps
# it) before the program starts. Wine's check of the server's name knows no IP address in a
# certificate, so the program reaches the hosts as "localhost", which the certificate names too.
set -uo pipefail
exe=$1
sandbox=$2
[ -x "$sandbox" ] || { echo "no sandbox at $sandbox (build the Linux tree first): skipped"; exit 77; }
wine=${LANHE_WINE:-/usr/lib/wine/wine64}
server=$(dirname "$wine")/wineserver
work=$(mktemp -d "${TMPDIR:-/tmp}/lanhe-e2e-XXXXXX")
export LC_ALL=C.UTF-8 WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
sandbox_pid= monitor_pid=
cleanup() {
    [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null
    [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null
    "$server" -k 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    echo "--- program output"; cat "$work/monitor.out" 2>/dev/null
    echo "--- sandbox status"; curl -s "http://$control/status"; echo
    exit 1
}

"$sandbox" --state "$work/state" --hold-ms 1000 >"$work/sandbox.out" 2>&1 &
sandbox_pid=$!
for _ in $(seq 100); do [ -e "$work/state/ready" ] && break; sleep 0.1; done
[ -e "$work/state/ready" ] || { cat "$work/sandbox.out"; echo "the sandbox did not start"; exit 1; }
control=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["control"])' \
    "$work/state/control.json")
hosts=$(python3 -c 'import json,sys; h=json.load(open(sys.argv[1]))["hosts"]
print(json.dumps({"hosts": {k: v.replace("127.0.0.1", "localhost") for k, v in h.items()}}))' \
    "$work/state/control.json")
curl -sf -X POST -d "$hosts" "http://$control/hosts" >/dev/null || { echo "no /hosts"; exit 1; }
sed 's/127\.0\.0\.1/localhost/' "$work/state/config.ini" >"$work/config.ini"

"$wine" wineboot -i >/dev/null 2>&1
# The CA as the registry holds a certificate: its SHA-1 names the key, the blob is the
# certificate property (32) of the DER form.
read -r thumb blob < <(python3 - "$work/state/ca.pem" <<'PY'
import base64, hashlib, struct, sys
pem = open(sys.argv[1]).read()
der = base64.b64decode("".join(l for l in pem.splitlines() if "-----" not in l))
print(hashlib.sha1(der).hexdigest().upper(), (struct.pack("<III", 32, 1, len(der)) + der).hex())
PY
)
"$wine" reg add "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumb" \
    /v Blob /t REG_BINARY /d "$blob" /f >/dev/null 2>&1 || fail "the CA could not be added"
# Unmanaged windows on the virtual display, which has no window manager to answer.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$server" -w
# A sound device of the run's own: ALSA's null device.
echo 'pcm.!default { type null }' >"$work/asound.conf"
export ALSA_CONFIG_PATH=$work/asound.conf

# The program's files stay in the work folder: a copy of the executable beside its own files.
mkdir -p "$work/program"
cp "$exe" "$work/program/"
cd "$work/program" || exit 1
LANHE_CONFIG="Z:${work//\//\\}\\config.ini" LANHE_GREETING_PAUSE_MS=0 \
    xvfb-run -a "$wine" "$work/program/$(basename "$exe")" >"$work/monitor.out" 2>&1 &
monitor_pid=$!

status() { curl -s "http://$control/status"; }
requests() { curl -s "http://$control/log"; }
wait_for() {  # wait_for WHAT COMMAND...: up to 60 s
    local what=$1; shift
    for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
    fail "$what"
}
fetched() { requests | grep -q "\"path\":\"$1"; }
login_state() { status | grep -q "\"state\":\"$1\""; }

wait_for "the QR code was not fetched" fetched /qrcode/
echo "the QR code was fetched"
curl -s -X POST -d '{}' "http://$control/confirm" >/dev/null
wait_for "the login did not complete" login_state signed_in
echo "signed in"
seen=$(requests | python3 -c 'import json,sys; print(max(r["seq"] for r in json.load(sys.stdin)["requests"]))')
curl -s -X POST -d '{"kind":"receipt","amount":"12.50"}' "http://$control/messages" >/dev/null
synced() { curl -s "http://$control/log?since=$seen" | grep -q '"path":"/cgi-bin/mmwebwx-bin/webwxsync'; }
wait_for "the receipt was not fetched" synced
echo "the receipt was fetched"

# taskkill without /F asks the program's windows to close: the tray's takes it as 关闭.
"$wine" taskkill /im "$(basename "$exe")" >/dev/null 2>&1
wait_for "taskkill did not sign out" login_state logged_out
echo "signed out"
for _ in $(seq 300); do kill -0 "$monitor_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$monitor_pid" 2>/dev/null && fail "the program did not end after signing out"
wait "$monitor_pid"
code=$?
monitor_pid=
[ "$code" = 0 ] || fail "exit code $code"
echo "ended with exit code 0"
log=$work/program/lanhe-monitor.log
cat "$log"
grep -q "listed: amount 12.50" "$log" || fail "the receipt was not listed"
grep -q "exit code 0" "$log" || fail "the log has no end"
