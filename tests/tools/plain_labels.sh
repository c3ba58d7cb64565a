#!/usr/bin/env bash
# Every label in the application's QML is a PlainLabel, and every Text sets a text format: a
# bare Label or Text would render a name or message that looks like HTML as rich text (and
# fetch the pictures it names). Markdown bubbles draw through their own item.
set -euo pipefail
src="$1"
status=0
while IFS= read -r -d '' file; do
  [[ "$(basename "$file")" == PlainLabel.qml ]] && continue
  if grep -nE '(^|[^A-Za-z.])Label[[:space:]]*\{' "$file"; then
    echo "$file: a Label that is not a PlainLabel" >&2
    status=1
  fi
  # A Text item must say how its text is read, within its block.
  if ! awk -v file="$file" '
    function report() { printf "%s:%d: a Text without textFormat\n", file, start > "/dev/stderr"; bad = 1 }
    /(^|[^A-Za-z.])Text[[:space:]]*\{/ && !inside {
      inside = 1; start = NR; depth = 0; seen = 0
    }
    inside {
      if ($0 ~ /textFormat/) seen = 1
      line = $0
      depth += gsub(/\{/, "{", line) - gsub(/\}/, "}", line)
      if (depth <= 0) { if (!seen) report(); inside = 0 }
    }
    END { exit bad }' "$file"; then
    status=1
  fi
done < <(find "$src" -name '*.qml' -print0)
exit $status
