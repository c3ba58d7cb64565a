#!/usr/bin/env bash
# Cold start of the real program (the runner, with every native plug-in) to its first drawn frame,
# which on a fresh home is the login screen, beside a bare Qt Quick Material window as the floor;
# and the private memory of each two seconds after that frame. Every run gets a fresh home,
# all under one Xvfb and one D-Bus session, the variants interleaved so a busy moment of the
# machine spreads over all of them.
#   floor     bench/material_window_probe.cpp
#   client    the runner of this build
#   baseline  another build's runner, when MIVO_BENCH_BASELINE names a folder holding its
#             "mivo" and "libmivo-app.so" (copied from a Release build of the commit to compare;
#             its "libmivo-media.so" may be left out, as nothing before the first frame loads it)
# The frame is taken from outside: Qt's render loop logs each frame it has drawn and swapped,
# and the script notes when the first such line arrives. Private memory is Private_Clean plus
# Private_Dirty of /proc/PID/smaps_rollup. Library pages no other process maps count as private
# too, so that figure drops while other Qt programs run on the machine; the written (dirty) part
# alone does not, and is shown beside it.
# Usage: bench/cold_start.sh [runs]   (Release, -DMIVO_BUILD_BENCH=ON; 7 runs unless told)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BENCH_BUILD_DIR:-$root/build-bench}"
runs="${1:-7}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_BENCH=ON \
  -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo mivo-material-window-probe >/dev/null

# A library just built has pages the system has not written back yet, and those count as the
# process's written memory until it does.
sync
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  python3 - "$build" "$work" "$runs" "${MIVO_BENCH_BASELINE:-}" <<'PY'
import os, signal, statistics, subprocess, sys, time
build, work, runs, baseline = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
commands = {"floor": [f"{build}/bench/mivo-material-window-probe"],
            "client": [f"{build}/runner/mivo"]}
if baseline:
    commands["baseline"] = [f"{baseline}/mivo"]

def private_kib(pid):
    total = dirty = 0
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
            if line.startswith("Private_Dirty:"):
                dirty += int(line.split()[1])
    return total, dirty

def once(variant, index):
    home = f"{work}/{variant}-{index}"
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_DATA_HOME=f"{home}/.local/share", XDG_CACHE_HOME=f"{home}/.cache",
               XDG_RUNTIME_DIR=f"{home}/run",
               QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true")
    env.pop("QT_QPA_PLATFORM", None)
    if variant == "baseline":
        env["LD_LIBRARY_PATH"] = baseline
    os.makedirs(f"{home}/run", mode=0o700)
    start = time.monotonic()
    proc = subprocess.Popen(commands[variant], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    frame = None
    for line in proc.stderr:
        if "frame rendered" in line.lower():
            frame = (time.monotonic() - start) * 1000
            break
    if frame is None:
        sys.exit(f"{variant} drew no frame (exit {proc.wait()})")
    # Keep draining the log while it idles, or a full pipe would stall it.
    deadline = time.monotonic() + 2
    os.set_blocking(proc.stderr.fileno(), False)
    while time.monotonic() < deadline:
        try:
            proc.stderr.read()
        except (BlockingIOError, TypeError):
            pass
        time.sleep(0.05)
    memory, dirty = private_kib(proc.pid)
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    return frame, memory, dirty

variants = list(commands)
for variant in variants:  # one run each to warm the page cache, not counted
    once(variant, -1)
results = {variant: [] for variant in variants}
for index in range(runs):
    for variant in variants:
        results[variant].append(once(variant, index))

med = statistics.median
floor_ms = med([r[0] for r in results["floor"]])
floor_kib = med([r[1] for r in results["floor"]])
floor_dirty = med([r[2] for r in results["floor"]])
print(f"runs: {runs} per variant; spawn to first drawn frame, private memory 2 s after it")
print(f"{'variant':<9} {'median ms':>9} {'min':>5} {'max':>5} {'x floor':>7}   "
      f"{'private MiB':>11} {'x floor':>7}   {'dirty MiB':>9} {'x floor':>7}")
for variant in variants:
    ms = [r[0] for r in results[variant]]
    kib = [r[1] for r in results[variant]]
    dirty = [r[2] for r in results[variant]]
    print(f"{variant:<9} {med(ms):9.0f} {min(ms):5.0f} {max(ms):5.0f} {med(ms) / floor_ms:7.2f}   "
          f"{med(kib) / 1024:11.1f} {med(kib) / floor_kib:7.2f}   "
          f"{med(dirty) / 1024:9.1f} {med(dirty) / floor_dirty:7.2f}")
PY
