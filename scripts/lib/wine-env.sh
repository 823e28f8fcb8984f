# Wine for the scripts: a display, a prepared prefix and a server that stays up. Sourced, not run:
#
#   source "$root/scripts/lib/wine-env.sh"
#   wine_env_start FIRST_DISPLAY [SCREEN]   # sets DISPLAY (and xvfb_pid when it started Xvfb)
#   ...
#   wine_env_stop                   # ends the server and the Xvfb it started
#
# WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES keep values given by the caller. UPD_XVFB_FROM
# overrides the first display number tried, for machines where displays are handed out by range.

export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# True once the X server of display $1 (":N") answers.
wine_env_display_ready() {
  if command -v xdpyinfo >/dev/null; then
    xdpyinfo -display "$1" >/dev/null 2>&1
  else
    [ -S "/tmp/.X11-unix/X${1#:}" ]
  fi
}

# Starts Xvfb (screen $2, 1280x1024x24 by default) on the first free display from $1 on, unless
# DISPLAY is set, and waits until it answers: Wine started before that fails to open the display.
wine_env_start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n="${UPD_XVFB_FROM:-$1}" screen="${2:-1280x1024x24}" last i
  last=$((n + 20))
  for ((; n < last; n++)); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for i in $(seq 1 100); do
      wine_env_display_ready ":$n" && { export DISPLAY=":$n"; return 0; }
      # Another program took the number between the check and the start: try the next one.
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  echo "wine-env: no display could be started (tried from :${UPD_XVFB_FROM:-$1})" >&2
  return 1
}

# Creates the prefix on its first use; wineboot's server and services end a few seconds later.
wine_env_prepare_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || { echo "wine-env: wineboot failed for $WINEPREFIX" >&2; return 1; }
}

# Starts a server that stays until wineserver -k, so that each Wine program starts at once, and
# Wine's background services with it, on no pipe: started by a program whose output is read
# (a test under CTest, a command in a pipeline), they would keep that pipe open after it ends.
# "wineserver -p" fails while another server of the prefix runs: one that wineboot or an ended
# program left goes away a few seconds after its last client, so wait for it and start ours;
# one that is still there after that was started to stay, and serves as well.
wine_env_start_server() {
  if ! wineserver -p </dev/null >/dev/null 2>&1; then
    if timeout 30 wineserver -w </dev/null >/dev/null 2>&1; then
      wineserver -p </dev/null >/dev/null 2>&1 || true
    fi
  fi
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# All three, in the order Wine needs them.
wine_env_start() {
  wine_env_start_display "$@" && wine_env_prepare_prefix && wine_env_start_server
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}
