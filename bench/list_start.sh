#!/usr/bin/env bash
# Start to the first drawn frame that shows the conversation list with a row, against the
# development server answering every REST request late (--latency, 300 ms unless
# MIVO_BENCH_LATENCY_MS says otherwise), with a saved login:
#   kept    the list kept on the device by an earlier online run
#   server  no local history: the list waits for the server
#   floor   a bare Qt Quick window with one Rectangle, to its first frame
# Usage: bench/list_start.sh [runs]   (needs a build with -DMIVO_BUILD_BENCH=ON, Release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-bench}"
runs="${1:-7}"
latency="${MIVO_BENCH_LATENCY_MS:-300}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo-list-start-probe mivo-frame-floor-probe \
  mivo-devserver >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing of the user's own settings, data or caches takes part.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
xvfb-run -a -s "-screen 0 1280x1024x24" python3 - "$build" "$work" "$runs" "$latency" <<'PY'
import os, shutil, statistics, subprocess, sys, time
build, work, runs, latency = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
probe = f"{build}/bench/mivo-list-start-probe"
floor = f"{build}/bench/mivo-frame-floor-probe"

server = subprocess.Popen(
    [f"{build}/devserver/mivo-devserver", "--listen", "127.0.0.1:0",
     "--data", f"{work}/server", "--latency", latency],
    stdout=subprocess.PIPE, text=True)
try:
    first = server.stdout.readline().strip()
    if not first.startswith("listening on "):
        sys.exit(f"server did not start: {first!r}")
    address = first.removeprefix("listening on ")
    api, ws = f"http://{address}", f"ws://{address}"
    login = f"{work}/login"
    prepared = subprocess.run([probe, "prepare", api, ws, login], capture_output=True, text=True)
    if prepared.returncode != 0:
        sys.exit(f"prepare failed: {prepared.stderr}")
    print(f"server latency {latency} ms; prepared: {prepared.stdout.strip()}")

    def once(variant, index):
        if variant == "kept":
            # Each run starts from the file as the online run left it.
            history = f"{work}/run-{index}"
            shutil.rmtree(history, ignore_errors=True)
            shutil.copytree(f"{login}/history", history)
            command = [probe, "kept", api, ws, login, history]
            key = "list-frame-ms-since-main"
        elif variant == "server":
            command = [probe, "server", api, ws, login]
            key = "list-frame-ms-since-main"
        else:
            command = [floor]
            key = "first-frame-ms-since-main"
        errors = open(f"{work}/stderr", "w+")  # a file: a full pipe would stall the probe
        start = time.monotonic()
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors, text=True)
        values, spawn = {}, None
        for line in proc.stdout:
            name, value = line.split()
            values[name] = float(value)
            if name == key:
                spawn = (time.monotonic() - start) * 1000
        if proc.wait() != 0 or spawn is None:
            errors.seek(0)
            sys.exit(f"{variant} run failed: {errors.read()}")
        errors.close()
        return values[key], values.get("home-frame-ms-since-main", float("nan")), spawn

    variants = ["kept", "server", "floor"]
    for variant in variants:  # one run each to warm the page cache, not counted
        once(variant, -1)
    results = {variant: [] for variant in variants}
    for index in range(runs):  # interleaved, so a busy moment spreads over all three
        for variant in variants:
            results[variant].append(once(variant, index))
finally:
    server.terminate()
    server.wait()

med = statistics.median
print(f"runs: {runs} per variant, main() to the first frame showing it (ms)")
print(f"{'variant':<8} {'median':>7} {'min':>6} {'max':>6}   {'home frame':>10}   {'from spawn':>10}")
for variant in variants:
    frame = [r[0] for r in results[variant]]
    home = [r[1] for r in results[variant]]
    spawn = [r[2] for r in results[variant]]
    home_text = f"{med(home):10.0f}" if variant != "floor" else f"{'':>10}"
    print(f"{variant:<8} {med(frame):7.0f} {min(frame):6.0f} {max(frame):6.0f}   {home_text}"
          f"   {med(spawn):10.0f}")
print("home frame: median main() to the first frame with the home screen (list or not);"
      " from spawn: median process spawn to the list frame")
PY
