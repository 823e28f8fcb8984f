#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's prefix; used as CTest's emulator.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/lib/wine-env.sh"
wine_env_prepare_prefix
# Wine's server and background services outlive the program that starts them and keep its
# output open; started by a test, they would hold CTest's pipe and the test would never end.
# So they are started here, on no pipe of the test, when the prefix has none running.
key="server-$(stat -c '%D' "$WINEPREFIX")-$(printf '%x' "$(stat -c '%i' "$WINEPREFIX")")"
running=
for pid in $(pgrep wineserver); do
  [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == */"$key" ]] && running=1
done
if [ -z "$running" ]; then
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
fi
exec wine "$@"
