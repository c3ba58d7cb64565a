#!/usr/bin/env bash
# Every text size and corner radius the application draws is named in the palette
# (src/models/palette.*) and read from there, through Theme in QML: a number written anywhere
# else is a second theme that the next redesign would miss. Halving a side for a circle or a
# pill (`radius: height / 2`) names no size and stays allowed.
set -euo pipefail
src="$1"
status=0
report() {
  echo "$1:$2: $3" >&2
  status=1
}
while IFS= read -r -d '' file; do
  # QML: font.pixelSize, pointSize, radius, cornerRadius and the like with a number in the value.
  while IFS=: read -r line text; do
    trimmed="${text#"${text%%[![:space:]]*}"}"
    report "$file" "$line" "a size outside the palette: $trimmed"
  done < <(awk '
    {
      rest = $0
      while (match(rest, /(pixelSize|pointSize|[rR]adius)[[:space:]]*:[^;}]*/)) {
        value = substr(rest, RSTART, RLENGTH)
        sub(/^[^:]*:/, "", value)
        gsub(/\/[[:space:]]*2([^0-9.]|$)/, "", value)
        gsub(/[A-Za-z_][A-Za-z_0-9.]*/, "", value)
        if (value ~ /[0-9]/) { print NR ":" $0; break }
        rest = substr(rest, RSTART + RLENGTH)
      }
    }' "$file")
done < <(find "$src" \( -name '*.qml' -o -name '*.js' \) -print0)
while IFS= read -r -d '' file; do
  case "$file" in
    "$src"/models/palette.h | "$src"/models/palette.cpp) continue ;;
  esac
  # C++: a font size, a rounded corner or a size constant given as a number.
  if grep -nE '(setPixelSize|setPointSizeF?|FontPixelSize|drawRoundedRect)[[:space:]]*\(.*[^A-Za-z_0-9][0-9]' "$file" ||
    grep -nE 'constexpr[[:space:]]+(qreal|double|float)[[:space:]]+[A-Za-z_0-9]*([sS]ize|[rR]adius|Corner)[A-Za-z_0-9]*[[:space:]]*=[[:space:]]*[0-9]' "$file"; then
    echo "$file: a size outside the palette" >&2
    status=1
  fi
done < <(find "$src" \( -name '*.cpp' -o -name '*.h' \) -print0)
exit $status
