#!/usr/bin/env bash
# The chat window at scale against the development server (see chat_window_bench.cpp).
# Usage: bench/chat_window.sh [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-chat-window-bench mivo-devserver >/dev/null
export XDG_CONFIG_HOME=$(mktemp -d) QT_QPA_PLATFORM=offscreen
MIVO_DEVSERVER="$build/devserver/mivo-devserver" "$build/bench/mivo-chat-window-bench" "${1:-5}"
