#!/usr/bin/env bash
# Every test: installs what is missing, builds both builds, runs the native tests, the Windows
# tests under Wine (GUI ones under Xvfb) and the short fuzzing runs. Exits non-zero on any failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh || exit 1
bash scripts/build.sh all || exit 1

export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# One display for every Wine process of the run; tests that show windows use it.
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:97
fi
[ -f "$WINEPREFIX/system.reg" ] || { mkdir -p "$WINEPREFIX"; wineboot -i >/dev/null 2>&1; }
wineserver -p >/dev/null 2>&1
# Without a window manager, Wine waits for each managed window to be unmapped; unmanaged
# windows close at once, which keeps the GUI tests quick.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

status=0
echo "== native tests"
ctest --test-dir build/native --output-on-failure -j 2 || status=1
echo "== Windows tests under Wine"
ctest --test-dir build/win64 --output-on-failure || status=1
if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing"
  bash scripts/fuzz.sh || status=1
fi
exit $status
