#!/usr/bin/env bash
# Builds the client in release mode and makes its Debian package (mivo_VERSION_ARCH.deb) in
# the build folder with CPack. Works on a fresh Debian 12 machine: missing packages, and
# dpkg-dev for the package's dependencies, are installed first.
# Install it with: sudo apt-get install ./build-package/mivo_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_PACKAGE_BUILD_DIR:-$root/build-package}"

bash "$root/scripts/install-deps.sh" --package
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_BUILD_TESTS=OFF \
  -DMIVO_BUILD_DEVSERVER=OFF >/dev/null
cmake --build "$build" -j2
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/mivo_*.deb
