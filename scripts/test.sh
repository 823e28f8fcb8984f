#!/usr/bin/env bash
# Every test: installs what is missing, builds both builds, runs the native tests, the Windows
# tests under Wine (GUI ones under Xvfb) and the short fuzzing runs. Exits non-zero on any failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh || exit 1
bash scripts/build.sh all || exit 1

export WINEPREFIX="$root/build/wineprefix"
source scripts/lib/wine-env.sh
trap wine_env_stop EXIT
# One display for every Wine process of the run; tests that show windows use it.
wine_env_start 97 || exit 1
# Without a window manager, Wine waits for each managed window to be unmapped; unmanaged
# windows close at once, which keeps the GUI tests quick.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1

status=0
passed=0
failed=0
# run_ctest DIR [ARGS...]: runs one build's tests and adds its counts to the totals.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --test-dir "$@" --output-on-failure 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    failed=$((failed + 1))
  fi
  rm -f "$log"
}
echo "== native tests"
run_ctest build/native -j 2
echo "== Windows tests under Wine"
run_ctest build/win64
if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing"
  if bash scripts/fuzz.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
fi
echo "total: $passed passed, $failed failed"
exit $status
