#!/usr/bin/env bash
# The chat window at scale against the development server (see chat_window_bench.cpp), under
# Xvfb so that frames are drawn as on a desktop. With MIVO_BENCH_BASELINE set to a folder that
# holds the bench programs of an earlier build (mivo-chat-window-bench, mivo-burst-sender and
# its libmivo-app.so), that build runs first in the same go and the two are set side by side,
# with this build's figure as a ratio of the baseline's.
# Usage: bench/chat_window.sh [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-bench}"
repetitions="${1:-5}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-chat-window-bench mivo-burst-sender mivo-devserver \
  >/dev/null
export MIVO_DEVSERVER="$build/devserver/mivo-devserver"

# One run of the bench programs in folder $1, on a fresh profile; keeps its summary lines.
run() {
  local work
  work=$(mktemp -d)
  # A baseline folder also holds the libmivo-app.so its programs were built with.
  LD_LIBRARY_PATH="$1${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$1/mivo-chat-window-bench" "$repetitions" |
    tee "$work/out"
  grep '^summary: ' "$work/out" | sed 's/^summary: //' >"$2"
  rm -rf "$work"
}

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
if [[ -n "${MIVO_BENCH_BASELINE:-}" ]]; then
  echo "-- baseline: $MIVO_BENCH_BASELINE"
  run "$MIVO_BENCH_BASELINE" "$results/baseline"
fi
echo "-- this build: $build"
run "$build/bench" "$results/now"
if [[ -n "${MIVO_BENCH_BASELINE:-}" ]]; then
  python3 - "$results/baseline" "$results/now" <<'PY'
import sys
def load(path):
    rows = {}
    for line in open(path):
        *name, cost, med, p99, longest = line.split()
        rows[" ".join(name)] = [float(cost), float(med), float(p99), float(longest)]
    return rows
base, now = load(sys.argv[1]), load(sys.argv[2])
print(f"{'':36} {'us/msg':>16} {'gap median ms':>18} {'gap p99 ms':>18} {'longest ms':>18}")
for name, b in base.items():
    n = now.get(name)
    if not n:
        continue
    cells = [f"{x:7.1f}->{y:7.1f}" for x, y in zip(b, n)]
    print(f"{name:36} " + " ".join(f"{c:>18}" for c in cells))
    print(f"{'  ratio (this / baseline)':36} " +
          " ".join(f"{(y / x if x > 0 else float('nan')):>18.2f}" for x, y in zip(b, n)))
PY
fi
