#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the app and the tests need, when they are missing.
set -euo pipefail

build_pkgs=(cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-declarative-dev qt6-websockets-dev qt6-multimedia-dev qt6-httpserver-dev
  qtkeychain-qt6-dev qcoro-qt6-dev libcmark-gfm-dev libcmark-gfm-extensions-dev)
# Qt's own file dialog (used where the desktop offers none) lists folders with the labs
# FolderListModel, and Qt 6.4 crashes opening the dialog without it. Voice notes: the MPEG-4
# muxer and PulseAudio source and sink are in plugins-good, the AAC encoder (voaacenc) and
# decoder (faad) in plugins-bad.
run_pkgs=(libqt6sql6-sqlite libsecret-1-0 qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtqml-workerscript qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel libqt6multimedia6
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad fonts-noto-cjk
  fonts-noto-color-emoji)
# pulseaudio: the real voice note test records from and plays to a private sound server.
test_pkgs=(xvfb xauth dbus dbus-x11 gnome-keyring pulseaudio qml6-module-qttest imagemagick)
# The desktop entry and AppStream metadata are validated by the tests; dpkg-shlibdeps (in
# dpkg-dev) finds the Debian package's dependencies.
package_pkgs=(dpkg-dev file)
test_pkgs+=(desktop-file-utils appstream "${package_pkgs[@]}")
# The sources are checked against the repository's .clang-format.
test_pkgs+=(clang-format)

want=("${build_pkgs[@]}" "${run_pkgs[@]}")
if [[ "${1:-}" == "--tests" ]]; then want+=("${test_pkgs[@]}"); fi
if [[ "${1:-}" == "--package" ]]; then want+=("${package_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
