#!/usr/bin/env bash
# Cold start to the first drawn frame of the login screen, and resident memory at idle.
# Usage: bench/startup.sh [runs]   (needs a build with -DMIVO_BUILD_BENCH=ON, Release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-bench}"
runs="${1:-11}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-startup-probe >/dev/null
export XDG_CONFIG_HOME=$(mktemp -d)
xvfb-run -a -s "-screen 0 1280x1024x24" python3 - "$build/bench/mivo-startup-probe" "$runs" <<'PY'
import statistics, subprocess, sys, time
probe, runs = sys.argv[1], int(sys.argv[2])
spawn_ms, main_ms, rss_first, rss_idle = [], [], [], []
for _ in range(runs):
    start = time.monotonic()
    proc = subprocess.Popen([probe, "2"], stdout=subprocess.PIPE, text=True)
    for line in proc.stdout:
        key, value = line.split()
        if key == "first-frame-ms-since-main":
            spawn_ms.append((time.monotonic() - start) * 1000)
            main_ms.append(float(value))
        elif key == "rss-first-frame-kib":
            rss_first.append(int(value))
        elif key == "rss-idle-kib":
            rss_idle.append(int(value))
    proc.wait()
med = statistics.median
print(f"runs: {runs}")
print(f"spawn to first login frame: median {med(spawn_ms):.0f} ms (min {min(spawn_ms):.0f}, max {max(spawn_ms):.0f})")
print(f"main() to first login frame: median {med(main_ms):.0f} ms")
print(f"resident memory at first frame: median {med(rss_first)/1024:.1f} MiB")
print(f"resident memory at idle (2 s later): median {med(rss_idle)/1024:.1f} MiB")
PY
