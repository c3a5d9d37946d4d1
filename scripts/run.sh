#!/usr/bin/env bash
# Main job: set up, build, and show what the library makes: the gallery of
# noise types, patterns and presets, the sheet of palettes, one render with
# its index image and colour table, a seamless texture tiled 2 x 2 beside
# the same record at a size that does not tile, and a game texture of one
# tile with its 16-bit height map and normal map, as PNG files in out/.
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
# Wood tiles at whole tiles of 256 x 32 pixels; at 300 x 300 its copies meet
# at a seam.
"$tool" info --preset wood | sed -n 1,4p
"$tool" render --preset wood --seamless -o "$out/wood-seamless.png"
"$tool" tile "$out/wood-seamless.png" -o "$out/wood-seamless-2x2.png"
"$tool" render --preset wood --size 300x300 -o "$out/wood-300.png"
"$tool" tile "$out/wood-300.png" -o "$out/wood-300-2x2.png"
# A game texture: one tile of 512 x 512 (nothing repeats inside, its copies
# meet without a seam), its heights at 16 bits and its normal map, which
# tiles with it.
"$tool" render --noise turbulence --amplitude 150 --shift 55 --hi-freq 4 --x-size 32 \
  --y-size 32 --pattern none --palette dunes --size 512x512 --seamless \
  -o "$out/sand.png" --height "$out/sand-height.png" --normal "$out/sand-normal.png"
"$tool" tile "$out/sand-normal.png" -o "$out/sand-normal-2x2.png"

echo "images in $(cd "$out" && pwd):"
for f in gallery.png palettes.png lava.png lava-index.png lava-recoloured.png \
  wood-seamless-2x2.png wood-300-2x2.png sand.png sand-height.png sand-normal.png \
  sand-normal-2x2.png; do
  echo "  $out/$f"
done

# The GIMP plug-in, installed for this user: Filters > Render > Pattern >
# Procedural Texture... at GIMP's next start; and the GEGL operation
# q32:texture, found by GEGL programs (GIMP's Tools > GEGL Operation...,
# the gegl command) at their next start.
if pkg-config --exists gimpui-2.0; then
  cmake --build --preset native --target q32txtur-gimp
  scripts/gimp-install.sh build/native
fi
if pkg-config --exists gegl-0.4; then
  cmake --build --preset native --target q32txtur-gegl
  scripts/gegl-install.sh build/native
fi
