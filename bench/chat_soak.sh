#!/usr/bin/env bash
# A window left open on one chat while 20 000 messages arrive across 50 conversations and the
# realtime connection is restarted 100 times (see chat_soak_bench.cpp). Runs twice in one go:
# the open chat holding everything (the baseline) and holding its window, then sets resident
# memory after the first 1 000 messages and at the end side by side.
# Usage: bench/chat_soak.sh [--messages N] [--drops N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-chat-soak-bench mivo-devserver >/dev/null
export QT_QPA_PLATFORM=offscreen MIVO_DEVSERVER="$build/devserver/mivo-devserver"

run() {
  # Each run on a fresh profile: no history or settings carried over.
  XDG_CONFIG_HOME=$(mktemp -d) XDG_DATA_HOME=$(mktemp -d) XDG_CACHE_HOME=$(mktemp -d) \
    "$build/bench/mivo-chat-soak-bench" "$@"
}
echo "-- the open chat holding everything"
unbounded=$(run --window 0 "$@" | tee /dev/stderr | sed -n 's/^summary: //p')
echo "-- the open chat holding its window"
bounded=$(run "$@" | tee /dev/stderr | sed -n 's/^summary: //p')
awk -v a="$unbounded" -v b="$bounded" 'BEGIN {
  split(a, x, " "); split(b, y, " ")
  printf "%-28s %14s %14s\n", "", "everything", "window " y[2]
  printf "%-28s %14.1f %14.1f\n", "RSS after 1 000 (MiB)", x[4] / 1024, y[4] / 1024
  printf "%-28s %14.1f %14.1f\n", "RSS at the end (MiB)", x[6] / 1024, y[6] / 1024
  printf "%-28s %14.1f %14.1f\n", "growth (MiB)", (x[6] - x[4]) / 1024, (y[6] - y[4]) / 1024
  printf "%-28s %14d %14d\n", "messages held", x[8], y[8]
}'
