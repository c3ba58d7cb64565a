#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under /usr and starts the installed program
# there, offscreen, to its login screen: it must find its own library and QML from the
# installed files alone, and bring the desktop files with it. The media library must lie beside
# the application library, where the program looks for it, and stay unloaded until sound or the
# camera is wanted.
# Usage: installed_start.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
build=$1 version=$2 id=$3
stage=$(mktemp -d)
app=""
cleanup() {
  if [[ -n "$app" ]]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [[ -f "$stage/log" ]] && cat "$stage/log" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/root/usr"
for file in bin/mivo share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/dbus-1/services/$id.service share/icons/hicolor/scalable/apps/$id.svg; do
  [[ -f "$root/$file" ]] || fail "not installed: $file"
done
for size in 16 24 32 48 64 128 256 512; do
  [[ -f "$root/share/icons/hicolor/${size}x${size}/apps/$id.png" ]] || fail "no ${size}px icon"
done
lib=$(find "$root/lib" -name 'libmivo-app.so*' -print -quit)
[[ -n "$lib" ]] || fail "the application library is not installed"
media="$(dirname "$lib")/libmivo-media.so"
[[ -f "$media" ]] || fail "the media library is not installed beside $(basename "$lib")"
if ldd "$media" | grep "not found"; then fail "the installed media library cannot be loaded"; fi
grep -q "^Exec=/usr/bin/mivo$" "$root/share/dbus-1/services/$id.service" \
  || fail "the D-Bus activation file does not name the installed program"

# The build tree must not be what makes it work: no absolute run path into it.
for binary in "$root/bin/mivo" "$media"; do
  if readelf -d "$binary" | grep -E 'R(UN)?PATH' | grep -q "$build"; then
    fail "the installed $(basename "$binary") still looks into the build folder"
  fi
done
[[ "$("$root/bin/mivo" --version)" == "mivo $version" ]] || fail "--version"

export HOME="$stage/home" XDG_CONFIG_HOME="$stage/home/config" XDG_DATA_HOME="$stage/home/data"
mkdir -p "$HOME"
# No server answers on port 1: with no saved login, the program stays on its login screen.
"$root/bin/mivo" --api-url http://127.0.0.1:1 >"$stage/log" 2>&1 &
app=$!
for _ in $(seq 100); do
  grep -q "libmivo-app" "/proc/$app/maps" 2>/dev/null && break
  kill -0 "$app" 2>/dev/null || fail "the installed program ended at once"
  sleep 0.1
done
# Loading the window takes a few seconds in a sanitized build; a QML module or file it cannot
# find is reported as it loads.
sleep 8
kill -0 "$app" 2>/dev/null || fail "the installed program ended"
grep -q "$stage/root/usr/lib.*libmivo-app" "/proc/$app/maps" \
  || fail "the installed program did not load the installed library"
# Nothing on the login screen plays, records or takes a picture.
if grep -E 'libmivo-media|libQt6Multimedia' "/proc/$app/maps"; then
  fail "the login screen loaded the media library"
fi
if grep -Ei 'qrc:/|qml|failed to load|not installed|cannot load' "$stage/log"; then
  fail "the installed program could not load its interface"
fi
echo "installed program started from $root with $(basename "$lib"), $(basename "$media") beside it"
