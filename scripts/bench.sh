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

# Finishing a 512 MiB download cut at 90 %: resuming it against starting over.
"$bin/resume_bench"
