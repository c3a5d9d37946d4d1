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
# The lava preset with a tile of 512 pixels, so that nothing repeats.
"$tool" render --preset tools/presets/lava.preset --x-size 32 --y-size 32 --max-random 16 \
  --size 512x512 -o "$out/lava.png" --index "$out/lava-index.png" --table "$out/lava.tab"
"$tool" recolour "$out/lava-index.png" --palette glacier -o "$out/lava-recoloured.png"

echo "images in $(cd "$out" && pwd):"
for f in gallery.png palettes.png lava.png lava-index.png lava-recoloured.png; do
  echo "  $out/$f"
done

# The GIMP plug-in, installed for this user: Filters > Render > Pattern >
# Procedural Texture... at GIMP's next start.
if pkg-config --exists gimpui-2.0; then
  cmake --build --preset native --target q32txtur-gimp
  scripts/gimp-install.sh build/native
fi
