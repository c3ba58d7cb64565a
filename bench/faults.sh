#!/usr/bin/env bash
# 200 realtime clients in 20 group conversations and 10 that stop reading, 10,000 messages
# posted over REST, while clients drop and reconnect and the server is killed (SIGKILL) and
# started again on the same data folder and port (twice by default). Then every conversation's
# history is read back: fails (exit 1) unless every message answered 2xx is there exactly once
# and no realtime client saw a message twice or out of order. Prints the counts. The server
# commits messages in groups, as it does by default; --commit-each-message runs the baseline.
# Usage: bench/faults.sh [--messages N] [--kills N] [--in-flight K] [--clients N] [--stalled N]
#                        [--commit-each-message]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-load}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_CLIENT=OFF -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-devserver mivo-fault-bench >/dev/null
MIVO_DEVSERVER="${MIVO_DEVSERVER:-$build/devserver/mivo-devserver}" \
  "$build/bench/mivo-fault-bench" "$@"
