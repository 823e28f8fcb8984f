#!/usr/bin/env bash
# Every benchmark of the native build, one after another: scripts/bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" native
bin="${BUILD_ROOT:-$root/build}/native/bin"

# Comparing an up-to-date tree of 2,000 files / 240 MB, and one 512 MiB file, against md5sum.
"$bin/compare_bench"

# The whole silent background update of 2,000 files / 240 MB (20 changed) against rsync -rc.
"$bin/update_bench"

# One 512 MiB file from nginx on 127.0.0.1: our transfer layer against the curl tool.
"$bin/transfer_bench"

# A first installation's fetch of 2,000 files / 240 MB through a proxy adding 20 ms each way:
# our fetch loop with 4 lanes and with 1 against curl --parallel and curl one after another.
"$bin/fetch_bench"
