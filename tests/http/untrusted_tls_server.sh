#!/usr/bin/env bash
# Runs a command beside an HTTPS server on loopback whose certificate is self-signed (trusted
# by nobody), with the server's port in LANHE_UNTRUSTED_TLS_PORT: the Windows request tests
# check that WinHTTP refuses it. The server and its key go when the command ends.
set -uo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/lanhe-tls-XXXXXX")
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
openssl s_server -www -accept 127.0.0.1:0 -cert "$dir/cert.pem" -key "$dir/key.pem" \
    >"$dir/out" 2>&1 </dev/null &
server=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^ACCEPT .*:\([0-9]*\)$/\1/p' "$dir/out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the HTTPS server did not start" >&2; exit 1; }
LANHE_UNTRUSTED_TLS_PORT=$port "$@"
