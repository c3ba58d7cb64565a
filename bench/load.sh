#!/usr/bin/env bash
# 200 realtime clients in 20 group conversations, 20,000 messages posted over REST with a fixed
# number of requests in flight per conversation (8 by default), while clients send typing frames
# and one more member per conversation keeps coming and going (presence). Fails (exit 1) unless
# every message reaches every member that stays connected exactly once and in the stored order;
# prints delivery latency p50/p99, messages per second and the server's peak resident memory.
# Usage: bench/load.sh [--messages N] [--in-flight K] [--clients N] [--conversations N]
#        bench/load.sh sweep [--messages N]   (one run each with 1, 2, 4 and 8 in flight)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-load}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_CLIENT=OFF -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-devserver mivo-load-bench >/dev/null
export MIVO_DEVSERVER="${MIVO_DEVSERVER:-$build/devserver/mivo-devserver}"
if [[ "${1:-}" == sweep ]]; then
  shift
  for k in 1 2 4 8; do
    echo "== $k in flight per conversation"
    "$build/bench/mivo-load-bench" --in-flight "$k" "$@"
  done
else
  "$build/bench/mivo-load-bench" "$@"
fi
