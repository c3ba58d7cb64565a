#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked keyring, the way a desktop
# session offers one: dbus-run-session -- scripts/with-keyring.sh COMMAND...
set -euo pipefail
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home" XDG_RUNTIME_DIR="$sandbox/run" XDG_CONFIG_HOME="$sandbox/config" \
       XDG_DATA_HOME="$sandbox/data"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
if printf 'mivo-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
  export MIVO_EXPECT_KEYCHAIN=available
fi
"$@"
