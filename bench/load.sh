#!/usr/bin/env bash
# 200 realtime clients in 20 group conversations, 20,000 messages posted over REST with a fixed
# number of requests in flight per conversation (8 by default), while clients send typing frames
# and one more member per conversation keeps coming and going (presence). Fails (exit 1) unless
# every message reaches every member that stays connected exactly once and in the stored order;
# prints delivery latency p50/p99, messages per second and the server's peak resident memory.
# Each load runs twice, against a server that commits every message alone (the baseline) and
# one that commits messages in groups (as it does by default), and the two are set side by side.
# Usage: bench/load.sh [--messages N] [--in-flight K] [--clients N] [--conversations N]
#        bench/load.sh sweep [--messages N]   (both servers with 1, 2, 4 and 8 in flight)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-load}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_CLIENT=OFF -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-devserver mivo-load-bench >/dev/null
export MIVO_DEVSERVER="${MIVO_DEVSERVER:-$build/devserver/mivo-devserver}"
failed=0

# Runs the bench once; prints its output and keeps its summary line in $summary.
run() {
  local out
  out=$("$build/bench/mivo-load-bench" "$@") || failed=1
  echo "$out"
  summary=$(sed -n 's/^summary: //p' <<<"$out")
}

# Both servers under one load, then a table of the two and their ratio.
compare() {
  echo "-- server committing each message alone"
  run --commit-each-message "$@"
  local alone=$summary
  echo "-- server committing in groups"
  run "$@"
  local grouped=$summary
  awk -v a="$alone" -v g="$grouped" 'BEGIN {
    split(a, x, " "); split(g, y, " ")
    for (i = 1; i < 10; i += 2) { alone[x[i]] = x[i + 1]; grouped[y[i]] = y[i + 1] }
    printf "%-20s %12s %12s %8s\n", "", "each alone", "in groups", "ratio"
    split("rate p50 p99 rss cpu", keys, " ")
    split("messages/s|p50 delivery ms|p99 delivery ms|server peak RSS KiB|server CPU s", names, "|")
    for (k = 1; k <= 5; ++k) {
      key = keys[k]
      ratio = alone[key] > 0 ? sprintf("%.2fx", grouped[key] / alone[key]) : "-"
      printf "%-20s %12s %12s %8s\n", names[k], alone[key], grouped[key], ratio
    }
  }'
}

if [[ "${1:-}" == sweep ]]; then
  shift
  for k in 1 2 4 8; do
    echo "== $k in flight per conversation"
    compare --in-flight "$k" "$@"
  done
else
  compare "$@"
fi
exit "$failed"
