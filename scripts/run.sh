#!/usr/bin/env bash
# Main job: set up, build, and show what the library makes: the gallery of
# noise types, patterns and presets, the sheet of palettes and one render,
# as PNG files in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target q32tex

tool=build/native/bin/q32tex
out=${Q32_OUT:-out}
mkdir -p "$out"
"$tool" gallery --presets tools/presets -o "$out/gallery.png"
"$tool" palettes -o "$out/palettes.png"
"$tool" render --preset tools/presets/marble.preset --size 512x512 \
  -o "$out/marble.png" --index "$out/marble-index.png" --table "$out/marble.tab"
"$tool" recolour "$out/marble-index.png" --palette 30 --hue 200 -o "$out/marble-recoloured.png"

echo "images in $(cd "$out" && pwd):"
for f in gallery.png palettes.png marble.png marble-index.png marble-recoloured.png; do
  echo "  $out/$f"
done
