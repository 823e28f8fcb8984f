#!/usr/bin/env bash
# The demo: a real update of a local default release, from end to end, on 127.0.0.1 only.
#
#   bash scripts/demo.sh [background|notify|dialog|tampered]
#
# Installs what is missing, builds both builds (nothing is rebuilt when nothing changed),
# publishes two releases of the stand-in client component (1.0.0.1 and 1.0.0.2), serves the
# newer one with nginx and the dispatch service, lays out an application folder with the older
# one, runs the updater under Wine and prints what changed. Its servers stop when it ends,
# however it ends. Everything it makes lies in build/demo/ (or $BUILD_ROOT/demo/).
#
# "notify" shows the silent check-and-notify mode instead: the client itself goes from 1.0.0.1
# to 1.0.0.2 after the new-version notice is answered "立即升级" (by tools/notice); without a
# display the notice is photographed into build/demo/notify/notice.png.
#
# "dialog" shows the interactive update dialog: it offers client 1.0.0.2 with its release notes,
# its start button is pressed (by tools/notice), it downloads, installs, restarts the client and
# ends; without a display the offer is photographed into build/demo/dialog/dialog.png.
#
# Every release is signed with a fresh key pair, checked with "update-publish verify" before it
# is served, and the application folder trusts that key ("UpdateKeys.pem"). "tampered" alters
# the signed component list after signing: the updater refuses it, and its run log says why.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_ROOT:-$root/build}"
demo="$build/demo"
native_bin="$build/native/bin"
win_bin="$build/win64/bin"
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
source "$root/scripts/lib/wine-env.sh"

component_type=2
component_folder=Client
dispatch_key=35/Client  # the dispatch map's section: province/client type
pids=()

say() { printf '\n== %s\n' "$*"; }
die() { printf 'demo: %s\n' "$*" >&2; exit 1; }

stop_servers() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  wine_env_stop
}
trap stop_servers EXIT
trap 'exit 130' INT TERM

build_everything() {
  say "Installing what is missing and building (fast when nothing changed)"
  bash "$root/scripts/setup.sh"
  JOBS="${JOBS:-$(nproc)}" bash "$root/scripts/build.sh" all | grep -v '^ninja: no work to do' || true
  for f in "$win_bin/Update.exe" "$win_bin/QIRAClient.exe" "$win_bin/client-next/QIRAClient.exe" \
           "$native_bin/update-publish" "$native_bin/update-settings" "$native_bin/update-dispatch"; do
    [ -e "$f" ] || die "missing after the build: $f"
  done
}

start_wine() {
  # Wine wants a display even for a program that shows no window.
  wine_env_start_display 95 1024x768x24 || die "no display for Wine"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "Preparing the Wine prefix (first run only)"
    wine_env_prepare_prefix || die "the Wine prefix $WINEPREFIX could not be prepared"
  fi
  wine_env_start_server
}

# A port on 127.0.0.1 that nothing listens on now.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

wait_port() {
  local port=$1 i
  for i in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    sleep 0.05
  done
  die "nothing answers on 127.0.0.1:$port"
}

# A fresh signing key pair for the demo's releases; the application folder trusts its public half.
make_keys() {
  mkdir -p "$demo/keys"
  "$native_bin/update-publish" keygen "$demo/keys/release.key" "$demo/keys/UpdateKeys.pem" | sed 's/^/  /'
}

# publish ARGS...: update-publish with the demo's key, then the release engineer's check of the
# whole tree before it is served.
publish() {
  "$native_bin/update-publish" --sign "$demo/keys/release.key" --expires-in 30 "$@" | sed 's/^/  /'
  "$native_bin/update-publish" verify "$demo/release" --keys "$demo/keys/UpdateKeys.pem" | sed 's/^/  /'
}

# Prints the updater's run log.
show_log() {
  say "The updater's run log (Update.log)"
  sed 's/^/  /' "$app/Update.log"
}

# Two releases of the component: 1.0.0.1 is installed, 1.0.0.2 is published.
make_releases() {
  say "Making releases 1.0.0.1 and 1.0.0.2 of the client component, signed"
  rm -rf "$demo"
  make_keys
  mkdir -p "$demo/old/skin" "$demo/new/skin/dark" "$demo/old/data" "$demo/new/data"
  cp "$win_bin/QIRAClient.exe" "$demo/old/QIRAClient.exe"
  cp "$win_bin/client-next/QIRAClient.exe" "$demo/new/QIRAClient.exe"
  printf 'QIRA client component 1.0.0.1\r\n' >"$demo/old/readme.txt"
  printf 'QIRA client component 1.0.0.2\r\nNew: a dark skin.\r\n' >"$demo/new/readme.txt"
  printf '[Colors]\r\nR=0\r\nG=101\r\nB=178\r\n' | tee "$demo/old/skin/colors.ini" >"$demo/new/skin/colors.ini"
  printf '[Colors]\r\nR=32\r\nG=32\r\nB=32\r\n' >"$demo/new/skin/dark/colors.ini"
  head -c 300000 /dev/urandom >"$demo/old/data/unchanged.bin"
  cp "$demo/old/data/unchanged.bin" "$demo/new/data/unchanged.bin"
  publish --component --type "$component_type" "$demo/new" "$demo/release"
}

serve_release() {
  say "Serving the release with nginx and the dispatch service on 127.0.0.1"
  mkdir -p "$demo/nginx"
  nginx_port=$(free_port)
  cat >"$demo/nginx/nginx.conf" <<EOF
$( [ "$(id -u)" = 0 ] && echo 'user root;' || true )
daemon off;
worker_processes 1;
pid $demo/nginx/nginx.pid;
error_log $demo/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $demo/nginx/access.log;
  client_body_temp_path $demo/nginx/tmp;
  proxy_temp_path $demo/nginx/tmp;
  fastcgi_temp_path $demo/nginx/tmp;
  uwsgi_temp_path $demo/nginx/tmp;
  scgi_temp_path $demo/nginx/tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    root $demo/release;
  }
}
EOF
  nginx -c "$demo/nginx/nginx.conf" -p "$demo/nginx" &
  pids+=($!)
  wait_port "$nginx_port"
  echo "nginx:    http://127.0.0.1:$nginx_port/  (root $demo/release)"

  dispatch_port=$(free_port)
  start_dispatch
  wait_port "$dispatch_port"
  echo "dispatch: http://127.0.0.1:$dispatch_port/"
}

start_dispatch() {
  # Province 35 asks for the client's components: it is sent to the nginx above.
  cat >"$demo/dispatch.ini" <<EOF
[$dispatch_key]
Host=127.0.0.1
Port=$nginx_port
EOF
  "$native_bin/update-dispatch" --map "$demo/dispatch.ini" --listen 127.0.0.1 --port "$dispatch_port" \
    >"$demo/dispatch.log" 2>&1 &
  pids+=($!)
}

# Settings go through update-settings, as an installer would write them.
setting() { "$native_bin/update-settings" set "$@" >/dev/null; }

# snapshot FILE: the digest of every file of the application folder but settings and logs.
snapshot() {
  (cd "$app" && find . -type f ! -name '*.dat' ! -name '*.log' -exec md5sum {} + | sort -k2) >"$1"
}

# Prints each file of the application folder as added, removed, updated or unchanged.
list_changes() {
  snapshot "$demo/after.md5"
  join -1 2 -2 2 -a 1 -a 2 -e '-' -o 0,1.1,2.1 "$demo/before.md5" "$demo/after.md5" |
    while read -r name old new; do
      name=${name#./}
      if [ "$old" = - ]; then echo "  added      $name"
      elif [ "$new" = - ]; then echo "  removed    $name"
      elif [ "$old" != "$new" ]; then echo "  updated    $name"
      else echo "  unchanged  $name"
      fi
    done
}

lay_out_app() {
  say "Laying out the application folder with release 1.0.0.1"
  app="$demo/app"
  mkdir -p "$app"
  cp "$win_bin/Update.exe" "$win_bin/QIRAClient.exe" "$demo/keys/UpdateKeys.pem" "$app/"
  cp -r "$demo/old" "$app/$component_folder"
  # Left over from an earlier installation: the next run clears them.
  printf 'old' >"$app/$component_folder/readme.txt.bak"
  setting "$app/Config.dat" Update Version 1.0.0.1
  setting "$app/Config.dat" Update DispatchUrl "http://127.0.0.1:$dispatch_port/"
  setting "$app/UserConfig.dat" Server UseProxy 0
  snapshot "$demo/before.md5"
}

run_background_update() {
  say "Running: wine Update.exe -silent -t:$component_type -d:$component_folder"
  local start=$SECONDS
  timeout 120 wine "$app/Update.exe" -silent "-t:$component_type" "-d:$component_folder" ||
    die "the updater did not end properly (exit $?)"
  echo "done in $((SECONDS - start)) s"
}

show_changes() {
  say "What changed in the application folder"
  list_changes
  if [ -d "$app/UPDATE/$component_folder" ]; then echo "  (staging folder UPDATE\\$component_folder\\ is still there)"
  else echo "  staging folder UPDATE\\$component_folder\\ removed"; fi
  [ -e "$app/UpdateRecord.dat" ] && echo "  UpdateRecord.dat written" || echo "  no update record written (background mode writes none)"
  [ -e "$app/client-starts.log" ] && echo "  the client was started" || echo "  the client was neither closed nor started"
  say "Files the update server sent (nginx access log)"
  awk '{print "  " $6, $7, $9, $10 " bytes"}' "$demo/nginx/access.log" | tr -d '"'
  if [ -s "$demo/dispatch.log" ]; then
    say "Dispatch requests"
    sed 's/^/  /' "$demo/dispatch.log"
  fi
  show_log
  grep -q 'config.ini verified' "$app/Update.log" && echo "  (the component list's signature was verified)"
  say "Client component version now"
  if cmp -s "$app/$component_folder/QIRAClient.exe" "$demo/new/QIRAClient.exe"; then
    echo "  $component_folder\\QIRAClient.exe is release 1.0.0.2"
  else
    echo "  $component_folder\\QIRAClient.exe is NOT the new release"; return 1
  fi
}

demo_background() {
  make_releases
  serve_release
  lay_out_app
  run_background_update
  show_changes
}

# The same release, altered on the server after it was signed: a file's listed digest changed,
# as an attacker who controls the server would do to slip in a file of their own.
demo_tampered() {
  demo="$demo/tampered"
  make_releases
  say "Altering the signed component list on the server after signing"
  sed -i '0,/^MD5=/s/^MD5=./MD5=0/' "$demo/release/$component_type/config.ini"
  "$native_bin/update-publish" verify "$demo/release" --keys "$demo/keys/UpdateKeys.pem" | sed 's/^/  /' || true
  serve_release
  lay_out_app
  run_background_update
  say "What changed in the application folder"
  list_changes
  show_log
  say "Files the update server sent (nginx access log)"
  awk '{print "  " $6, $7, $9, $10 " bytes"}' "$demo/nginx/access.log" | tr -d '"'
  grep 'description rejected' "$app/Update.log" >/dev/null || { echo "  the altered release was NOT refused"; return 1; }
  cmp -s "$app/$component_folder/QIRAClient.exe" "$demo/old/QIRAClient.exe" ||
    { echo "  the component was changed"; return 1; }
  say "Refused: nothing but the component list and its signature was asked for, nothing was installed"
}

# ---- the silent check-and-notify mode: the client itself, with the new-version notice

# Release 1.0.0.2 of the client, published with notify mode 2: the notice asks before the download.
notify_make_release() {
  say "Making release 1.0.0.2 of the client (notify mode 2: ask before the download), signed"
  rm -rf "$demo"
  make_keys
  mkdir -p "$demo/new"
  cp "$win_bin/client-next/QIRAClient.exe" "$demo/new/QIRAClient.exe"
  printf 'QIRA client 1.0.0.2\r\n' >"$demo/new/readme.txt"
  publish --type 1 --version 1.0.0.2 --region FJ --notify 2 "$demo/new" "$demo/release"
}

notify_lay_out_app() {
  say "Laying out the application folder with client 1.0.0.1, and starting the client"
  app="$demo/app"
  mkdir -p "$app"
  cp "$win_bin/Update.exe" "$win_bin/QIRAResource_V9.dll" "$win_bin/QIRAClient.exe" "$demo/keys/UpdateKeys.pem" "$app/"
  printf 'QIRA client 1.0.0.1\r\n' >"$app/readme.txt"
  setting "$app/Config.dat" Update Version 1.0.0.1
  setting "$app/Config.dat" Update Region FJ
  setting "$app/Config.dat" Update DispatchUrl "http://127.0.0.1:$dispatch_port/"
  setting "$app/Config.dat" Server WebSiteURL "http://127.0.0.1:$nginx_port/"
  setting "$app/UserConfig.dat" Server UseProxy 0
  # The updater only opens this key, never creates it: the client's 32-bit installer would have,
  # so it lies in the 32-bit registry view.
  wine reg add 'HKLM\SOFTWARE\Wexlo' /f /reg:32 >/dev/null 2>&1
  wine reg delete 'HKLM\SOFTWARE\Wexlo' /v Version /f /reg:32 >/dev/null 2>&1 || true
  snapshot "$demo/before.md5"
  wine "$app/QIRAClient.exe" &
  local i
  for i in $(seq 1 100); do [ -s "$app/client-starts.log" ] && break; sleep 0.1; done
  [ -s "$app/client-starts.log" ] || die "the client did not start"
  echo "  client running: $(tail -n 1 "$app/client-starts.log" | tr -d '\r')"
}

notify_run() {
  say "Running: wine Update.exe -silent (update type 1)"
  local start=$SECONDS status=0
  timeout 120 wine "$app/Update.exe" -silent &
  local update=$!
  wine "$win_bin/notice-answer.exe" wait 60 | sed 's/^/  /' || die "no notice was shown"
  sleep 1  # let it paint
  if [ -n "${xvfb_pid:-}" ] && command -v import >/dev/null; then
    import -display "$DISPLAY" -window root "$demo/notice.png" && echo "  screenshot of the screen with the notice: $demo/notice.png"
  fi
  wine "$win_bin/notice-answer.exe" press 18608 5 | sed 's/^/  /'
  wait "$update" || status=$?
  [ "$status" = 0 ] || die "the updater did not end properly (exit $status)"
  echo "  done in $((SECONDS - start)) s (the client is started 5 s after the installation)"
  for i in $(seq 1 50); do [ "$(wc -l <"$app/client-starts.log")" -ge 2 ] && break; sleep 0.1; done
}

notify_show() {
  say "What changed in the application folder"
  list_changes
  [ -d "$app/$staging" ] && echo "  (staging folder $staging is still there)" || echo "  staging folder $staging removed"
  [ -e "$app/QIRAClient.exe.bak" ] && echo "  QIRAClient.exe.bak: the running client's old file, set aside; the next run deletes it"
  echo "  Config.dat [Update] Version = $("$native_bin/update-settings" get "$app/Config.dat" Update Version)"
  say "Update record (UpdateRecord.dat)"
  "$native_bin/update-settings" dump "$app/UpdateRecord.dat" | sed 's/^/  /'
  say "Registry HKLM\\SOFTWARE\\Wexlo"
  wine reg query 'HKLM\SOFTWARE\Wexlo' /reg:32 2>/dev/null | tr -d '\r' | grep -E 'InstallPath|Version' | sed 's/^ */  /'
  say "The client: closed for the update, started again"
  sed 's/^/  closed  /' "$app/client-closes.log" 2>/dev/null | tr -d '\r' || true
  sed 's/^/  started /' "$app/client-starts.log" | tr -d '\r'
  say "Files the update server sent (nginx access log)"
  awk '{print "  " $6, $7, $9, $10 " bytes"}' "$demo/nginx/access.log" | tr -d '"'
  show_log
  wine reg delete 'HKLM\SOFTWARE\Wexlo' /f /reg:32 >/dev/null 2>&1 || true
  grep -q 'version 1.0.0.2' "$app/client-starts.log" || { echo "  the new client was NOT started"; return 1; }
}

demo_notify() {
  demo="$demo/notify"
  dispatch_key=33/1
  staging=UPDATE/Program
  notify_make_release
  serve_release
  notify_lay_out_app
  notify_run
  notify_show
}

# ---- the interactive update dialog

dialog_make_release() {
  say "Making release 1.0.0.2 of the client, with release notes, signed"
  rm -rf "$demo"
  make_keys
  mkdir -p "$demo/new"
  cp "$win_bin/client-next/QIRAClient.exe" "$demo/new/QIRAClient.exe"
  printf 'QIRA client 1.0.0.2\r\n' >"$demo/new/readme.txt"
  printf '1、界面优化\n2、下载更稳定\n' >"$demo/notes.txt"
  publish --type 1 --version 1.0.0.2 --region FJ --notes "$demo/notes.txt" "$demo/new" "$demo/release"
}

dialog_run() {
  say "Running: wine Update.exe (the update dialog)"
  local start=$SECONDS status=0
  timeout 120 wine "$app/Update.exe" &
  local update=$!
  wine "$win_bin/notice-answer.exe" offer 60 | sed 's/^/  /' || die "the dialog offered no new version"
  if [ -n "${xvfb_pid:-}" ] && command -v import >/dev/null; then
    sleep 1  # let it paint
    import -display "$DISPLAY" -window root "$demo/dialog.png" && echo "  screenshot of the offer: $demo/dialog.png"
  else
    sleep 3  # on a person's display: a moment to read the offer before the button is pressed
  fi
  wine "$win_bin/notice-answer.exe" start 5 | sed 's/^/  /'
  wait "$update" || status=$?
  [ "$status" = 0 ] || die "the updater did not end properly (exit $status)"
  echo "  done in $((SECONDS - start)) s"
  for i in $(seq 1 50); do [ "$(wc -l <"$app/client-starts.log")" -ge 2 ] && break; sleep 0.1; done
}

demo_dialog() {
  demo="$demo/dialog"
  dispatch_key=35/1
  staging=UPDATE
  dialog_make_release
  serve_release
  notify_lay_out_app
  dialog_run
  notify_show
}

main() {
  local what="${1:-background}"
  build_everything
  start_wine
  case "$what" in
    background) demo_background ;;
    notify) demo_notify ;;
    dialog) demo_dialog ;;
    tampered) demo_tampered ;;
    *) die "unknown demo \"$what\" (known: background, notify, dialog, tampered)" ;;
  esac
  say "Stopping the servers"
}

main "$@"
