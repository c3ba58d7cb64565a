#!/usr/bin/env bash
# Resident memory of a chat of 500 photos scrolled end to end (see picture_scroll_bench.cpp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-picture-scroll-bench mivo-devserver >/dev/null
export XDG_CONFIG_HOME=$(mktemp -d) XDG_CACHE_HOME=$(mktemp -d) QT_QPA_PLATFORM=offscreen
MIVO_DEVSERVER="$build/devserver/mivo-devserver" "$build/bench/mivo-picture-scroll-bench"
