#!/usr/bin/env bash
# Runs each fuzz target for a bounded time (default 60 s) and prints its run count.
# Usage: bench/fuzz.sh [seconds]   (needs clang and libclang-rt-14-dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
CXX=clang++ cmake -S "$root/bench/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 >/dev/null
for target in fuzz_records fuzz_ws_frames fuzz_markdown fuzz_devserver_requests \
  fuzz_devserver_ws_frames; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  # A dictionary and seeds, where a target has them, get it past input the parser rejects; new
  # finds go to the first folder only, so the seeds stay as they are.
  flags=()
  seeds=()
  [[ -f "$root/bench/fuzz/$target.dict" ]] && flags+=(-dict="$root/bench/fuzz/$target.dict")
  [[ -d "$root/bench/fuzz/seeds/$target" ]] && seeds+=("$root/bench/fuzz/seeds/$target")
  "$build/$target" -max_total_time="$seconds" -print_final_stats=1 "${flags[@]}" "$corpus" \
    "${seeds[@]}" 2>"$build/$target.log" || {
    echo "$target: CRASH, see $build/$target.log"; exit 1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  echo "$target: $runs runs in ${seconds} s, no crash"
done
