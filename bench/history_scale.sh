#!/usr/bin/env bash
# The local history at 1,000 conversations x 2,000 kept messages (see history_scale_bench.cpp):
# search medians beside the old scan, start-up against a file with the same list and no
# messages, and the size on disk. The filled file is kept in MIVO_BENCH_HISTORY_DIR (a fresh
# temporary folder unless given), so later runs skip the fill of a few minutes.
# Usage: bench/history_scale.sh [repetitions] [conversations] [messages-per-conversation]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-history-scale-bench >/dev/null
work="${MIVO_BENCH_HISTORY_DIR:-$(mktemp -d)}"
mkdir -p "$work"
"$build/bench/mivo-history-scale-bench" "$work" "${2:-1000}" "${3:-2000}" "${1:-15}"
