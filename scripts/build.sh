#!/usr/bin/env bash
# Configures and builds one or both builds: scripts/build.sh [native|win64|all] (default all).
# build/native holds the Linux programs, build/win64 the Windows ones (Update.exe and the tools).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-all}"
jobs="${JOBS:-$(nproc)}"
build_one() {
  local name="$1"; shift
  local dir="${BUILD_ROOT:-$root/build}/$name"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$jobs"
}
case "$which" in
  native) build_one native ;;
  win64)  build_one win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" ;;
  all)    build_one native; build_one win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" ;;
  *) echo "usage: $0 [native|win64|all]" >&2; exit 2 ;;
esac
