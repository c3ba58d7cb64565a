#!/usr/bin/env bash
# Builds the application and the development server, starts the server on 127.0.0.1 and opens
# the application against it. Works on a fresh Debian 12 machine: missing packages are
# installed first. Closing the window stops the server too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_BUILD_DIR:-$root/build-release}"
port="${MIVO_DEVSERVER_PORT:-8080}"
data="${MIVO_DEVSERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/mivo-devserver}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target mivo mivo-devserver

log=$(mktemp)
"$build/devserver/mivo-devserver" --listen "127.0.0.1:$port" --data "$data" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do
  grep -q '^listening on ' "$log" && break
  kill -0 "$server" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$log" | head -n1)
echo "Development server on $address (data in $data). Demo accounts: see devserver/README.md"
"$build/runner/mivo" --api-url "http://$address" --ws-url "ws://$address" "$@"
