#!/usr/bin/env bash
# Installs every Debian package the builds, tests, tools and the demo need (idempotent, quiet when all is there).
set -euo pipefail
pkgs=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine wine64 libwine libgnutls30 fonts-wine xvfb xauth x11-utils imagemagick fonts-wqy-microhei python3-pil
  nginx-light curl rsync procps psmisc openssl pkg-config
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # With recommends: Wine takes GnuTLS (its BCrypt ciphers), the X libraries of its display
  # driver and its fonts from them.
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
