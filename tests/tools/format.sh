#!/usr/bin/env bash
# Every C++ source of ours is formatted as the repository's .clang-format says, so a change
# shows only what it changes. Fix with: clang-format -i FILE...
set -euo pipefail
root="$1"
cd "$root"
find src runner devserver tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
