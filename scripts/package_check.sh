#!/usr/bin/env bash
# Builds the Debian package and checks it as a shop would get it: its contents, its desktop
# entry and AppStream file, and the program run from the unpacked package with a home folder of
# its own, against the sandbox: it starts, keeps its files in the XDG folders, and ends on
# SIGTERM with exit code 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${LANHE_BUILD_DIR:-$root/build}}
cmake --build "$build" --target package >/dev/null
deb=$(ls "$build"/lanhe-monitor_*_amd64.deb)
work=$(mktemp -d)
sandbox_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
    [ -n "$sandbox_pid" ] && kill -TERM "$sandbox_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package check: $*" >&2; exit 1; }

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/lanhe-monitor ./usr/share/applications/lanhe-monitor.desktop \
    ./usr/share/metainfo/io.github.lanhe.monitor.metainfo.xml \
    ./usr/share/doc/lanhe-monitor/copyright ./usr/share/doc/lanhe-monitor/changelog.gz \
    ./usr/share/man/man1/lanhe-monitor.1.gz; do
    grep -q " $file\$" <<<"$contents" || fail "$file is not in the package"
done
for size in 16 32 48 64 128 256; do
    grep -q " ./usr/share/icons/hicolor/${size}x${size}/apps/lanhe-monitor.png\$" <<<"$contents" ||
        fail "the ${size}x${size} icon is not in the package"
done
for field in Maintainer Description Depends; do
    dpkg-deb -f "$deb" "$field" | grep -q . || fail "the package has no $field"
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "the dependencies lack Qt"
dpkg-deb -f "$deb" Depends | grep -q ca-certificates ||
    fail "the dependencies lack the certificate authorities HTTPS is checked against"
dpkg-deb -f "$deb" Depends | grep -q 'fonts-wqy-microhei | fonts-noto-cjk' ||
    fail "the dependencies lack a font with Chinese characters"
dpkg-deb -f "$deb" Depends | grep -q qt6-translations-l10n ||
    fail "the dependencies lack Qt's translations"
# Debian's own checker has nothing to say about the package.
findings=$(lintian "$deb" 2>/dev/null || echo "lintian failed")
[ -z "$findings" ] || fail "lintian: $findings"

unpacked="$work/root"
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/lanhe-monitor.desktop"
appstreamcli validate --no-net --pedantic \
    "$unpacked/usr/share/metainfo/io.github.lanhe.monitor.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net "$unpacked/usr/share/metainfo/io.github.lanhe.monitor.metainfo.xml"
file "$unpacked/usr/bin/lanhe-monitor" | grep -q ELF || fail "/usr/bin/lanhe-monitor is no program"
# As installed by dpkg, the program's folder is not the user's to write to.
chmod a-w "$unpacked/usr/bin"
program="$unpacked/usr/bin/lanhe-monitor"
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version | grep -q '^lanhe-monitor ' ||
    fail "--version does not answer without a display"

# The sandbox stands in for the outside services; the program finds its configuration where an
# installed program looks for it.
home="$work/home"
runtime="$work/runtime"
mkdir -p "$home/.config/lanhe-monitor" "$runtime"
chmod 0700 "$runtime"
"$build/tools/sandbox/lanhe-sandbox" --state "$work/sandbox" --hold-ms 3000 \
    >"$work/sandbox.out" 2>&1 &
sandbox_pid=$!
for _ in $(seq 100); do [ -f "$work/sandbox/control.json" ] && break; sleep 0.1; done
[ -f "$work/sandbox/config.ini" ] || fail "the sandbox did not start"
cp "$work/sandbox/config.ini" "$home/.config/lanhe-monitor/config.ini"

log="$home/.local/state/lanhe-monitor/lanhe-monitor.log"
(cd "$work" && exec env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$runtime" \
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LANHE_GREETING_PAUSE_MS=0 \
    "$program" >"$work/program.out" 2>&1) &
program_pid=$!
for _ in $(seq 200); do
    grep -q "the QR code is shown" "$log" 2>/dev/null && break
    sleep 0.1
done
grep -q "the QR code is shown" "$log" 2>/dev/null || {
    cat "$work/program.out" >&2
    fail "the program did not show the sandbox's QR code"
}
grep -q "installed, configuration $home/.config/lanhe-monitor/config.ini" "$log" ||
    fail "the program did not read its configuration from \$XDG_CONFIG_HOME"
[ -S "$runtime/lanhe-monitor/lanhe-monitor.socket" ] || fail "no socket in \$XDG_RUNTIME_DIR"
[ -f "$runtime/lanhe-monitor/lanhe-monitor.lock" ] || fail "no lock in \$XDG_RUNTIME_DIR"
[ -d "$home/.cache/lanhe-monitor" ] || fail "no announcement folder in \$XDG_CACHE_HOME"
[ -f "$home/.local/share/lanhe-monitor/receipts.sqlite3" ] ||
    fail "no receipt ledger in \$XDG_DATA_HOME"
[ "$(stat -c %a "$log")" = 600 ] || fail "the log is readable by others"

kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "the program ended on SIGTERM with exit code $status"
grep -q "\[end\] exit code 0" "$log" || fail "the log does not record the end"
[ "$(ls "$unpacked/usr/bin")" = lanhe-monitor ] || fail "the program wrote beside itself"
echo "package check: $(basename "$deb") passed"
