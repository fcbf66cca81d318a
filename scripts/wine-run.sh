#!/usr/bin/env bash
# Runs one Windows program under wine64 in a wine prefix of its own, made for this run and
# removed after it, so that no run sees what an earlier one left in the registry or on C:.
# The program's exit code is the script's.
set -uo pipefail
wine=${LANHE_WINE:-/usr/lib/wine/wine64}
server=$(dirname "$wine")/wineserver
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lanhe-wine-XXXXXX")
cleanup() {
    WINEPREFIX=$prefix "$server" -k 2>/dev/null
    rm -rf "$prefix"
}
trap cleanup EXIT
# A UTF-8 locale, so that wine can give files any name, as Windows does (under C it cannot
# name a file outside ASCII); the user's locale is English, United States all the same.
export LC_ALL=C.UTF-8 WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A sound device of the run's own: ALSA's null device, which wine paces as a real one, with
# what the last stream opened on it played written to a file that the tests read
# (LANHE_SOUND_FILE: raw samples in the stream's own format).
echo "pcm.!default { type file; slave.pcm { type null }; file \"$prefix/sound.raw\"; format raw }" \
    >"$prefix/asound.conf"
export ALSA_CONFIG_PATH=$prefix/asound.conf LANHE_SOUND_FILE=$prefix/sound.raw
# The prefix's first start prints its set-up notes; the program's own output stays.
WINEPREFIX=$prefix "$wine" wineboot -i >/dev/null 2>&1
# Tests of windows (LANHE_WINE_UNMANAGED=1, on a virtual display without a window manager):
# wine leaves the windows unmanaged, or every hide waits seconds for a manager's answer. The
# prefix's processes end first, so that the shell's tray starts again with the setting.
if [ "${LANHE_WINE_UNMANAGED:-}" = 1 ]; then
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    "$server" -w
fi
"$wine" "$@"
status=$?
exit $status
