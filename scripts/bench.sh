#!/usr/bin/env bash
# Every benchmark of the native build, one after another: scripts/bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" native
bash "$root/scripts/build.sh" win64
bin="${BUILD_ROOT:-$root/build}/native/bin"
winexe="${BUILD_ROOT:-$root/build}/win64/bin/Update.exe"

# Comparing an up-to-date tree of 2,000 files / 240 MB, and one 512 MiB file, against md5sum.
"$bin/compare_bench"

# The whole silent background update of 2,000 files / 240 MB (20 changed) against rsync -rc,
# and the up-to-date check after it; the Windows Update.exe under Wine beside the native Update.
source "$root/scripts/lib/wine-env.sh"
wine_env_start 120
trap wine_env_stop EXIT
"$bin/update_bench" --program "wine $winexe"
wine_env_stop
trap - EXIT

# The same update and check of a client-like tree at 2,000 and at 20,000 files: time per file
# and peak memory.
"$bin/scale_bench"

# One 512 MiB file from nginx on 127.0.0.1: our transfer layer against the curl tool.
"$bin/transfer_bench"

# A first installation's fetch of 2,000 files / 240 MB through a proxy adding 20 ms each way:
# our fetch loop with 4 lanes and with 1 against curl --parallel and curl one after another.
"$bin/fetch_bench"

# Finishing a 512 MiB download cut at 90 %: resuming it against starting over.
"$bin/resume_bench"
