#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Works on a fresh Debian 12 machine: missing packages are installed first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MIVO_TEST_BUILD_DIR:-$root/build-tests}"

bash "$root/scripts/install-deps.sh" --tests
# In CI (CI=true, as .ci/run is started) a compiler warning fails the build. On a developer's
# machine it stays a warning: a newer compiler's new warnings should not stop anyone testing.
werror=OFF
[[ "${CI:-}" == true ]] && werror=ON
# The benchmarks are built too (not run), so that a change to what they drive cannot leave them
# behind unnoticed.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVO_SANITIZE=ON \
  -DMIVO_WERROR=$werror -DMIVO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
dbus-run-session -- bash "$root/scripts/with-keyring.sh" \
  ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
