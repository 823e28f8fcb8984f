#!/usr/bin/env bash
# Builds the libFuzzer targets natively with clang in their own folder and runs each for a short,
# bounded time (FUZZ_SECONDS, default 20). Exits non-zero when a target finds a crash.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${BUILD_ROOT:-$root/build}/fuzz"
seconds="${FUZZ_SECONDS:-20}"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root/fuzz" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$dir" -j "${JOBS:-2}" >"$dir/build.log" 2>&1 || { tail -40 "$dir/build.log"; exit 1; }
status=0
for target in ini description base64; do
  corpus="$dir/corpus/$target"
  mkdir -p "$corpus" "$dir/crashes"
  if "$dir/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/crashes/${target}-" "$corpus" "$root/fuzz/seeds/$target" >"$dir/$target.log" 2>&1; then
    echo "fuzz $target: ok, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/$target.log" | grep -o '[0-9]*$') runs"
  else
    echo "fuzz $target: FAILED (input kept in $dir/crashes)"
    tail -40 "$dir/$target.log"
    status=1
  fi
done
exit $status
