#!/usr/bin/env bash
# Every colour the application draws is named in the palette (src/models/palette.*) and read
# from there, through Theme in QML: a colour written anywhere else is a second theme that the
# dark mode and the next redesign would miss. Transparent is no colour and stays allowed.
set -euo pipefail
src="$1"
names='white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta|yellow|darkYellow|gray|grey|darkGray|lightGray|orange|purple|pink|brown'
patterns=(
  # "#rgb", "#rrggbb", "#aarrggbb"
  '#([0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})([^0-9A-Za-z_]|$)'
  # Qt::red and the like
  "Qt::($names|color0|color1)\\b"
  # QColor(26, 115, 232), QColor::fromRgb(...), qRgb(...), a QRgb constant
  'QColor[[:space:]]*[({][[:space:]]*[0-9]'
  'QColor::from(Rgb|Rgba|RgbF|Hsl|Hsv|Cmyk)'
  '\bqRgba?[[:space:]]*\('
  '\bQRgb\b'
  # Qt.rgba(...) and color: "white" in QML
  'Qt\.(rgba|rgb|hsla|hsva)[[:space:]]*\('
  "(color|Color)[[:space:]]*:[[:space:]]*\"($names)\""
)
status=0
while IFS= read -r -d '' file; do
  case "$file" in
    "$src"/models/palette.h | "$src"/models/palette.cpp) continue ;;
  esac
  for pattern in "${patterns[@]}"; do
    if grep -nE "$pattern" "$file"; then
      echo "$file: a colour outside the palette" >&2
      status=1
    fi
  done
done < <(find "$src" \( -name '*.cpp' -o -name '*.h' -o -name '*.qml' -o -name '*.js' \) -print0)
exit $status
