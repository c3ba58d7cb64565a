#!/usr/bin/env bash
# 200 realtime clients in 20 group conversations; messages posted over REST as fast as the
# development server answers (one in flight per conversation). Fails (exit 1) unless every
# message reaches every member exactly once and in order; prints delivery latency p50/p99,
# messages per second and the server's peak resident memory.
# Usage: bench/load.sh [messages per conversation, default 100]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-load}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_CLIENT=OFF -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-devserver mivo-load-bench >/dev/null
MIVO_DEVSERVER="${MIVO_DEVSERVER:-$build/devserver/mivo-devserver}" \
  "$build/bench/mivo-load-bench" "${1:-100}"
