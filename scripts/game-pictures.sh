#!/usr/bin/env bash
# Renders the pictures of the README's "Game textures" section into docs/:
# a texture with its height map and normal map, a 1024² seamless texture
# that is one tile beside the record's own tile repeated (each tiled 2 x 2,
# shown at half size), and a grid of seeds.  Needs q32tex built in the
# native preset and ImageMagick (convert, montage).
set -euo pipefail
cd "$(dirname "$0")/.."
q=build/native/bin/q32tex
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rec=(--noise turbulence --amplitude 150 --shift 55 --hi-freq 4 --x-size 32 --y-size 32
     --pattern none --palette dunes)

# One tile of 384² (maxRandom 12): the texture, its heights, its normals.
"$q" render "${rec[@]}" --size 384x384 --seamless -o docs/game-texture.png \
  --height docs/game-height.png --normal docs/game-normal.png

# 1024² as one tile (maxRandom 32), and as 4 x 4 copies of the record's own
# tile of 256² (maxRandom 8); each tiled 2 x 2 and halved.
"$q" render "${rec[@]}" --size 1024x1024 --seamless -o "$tmp/unique.png"
"$q" render "${rec[@]}" --max-random 8 --size 1024x1024 --seamless=repeat -o "$tmp/repeat.png"
for kind in unique repeat; do
  "$q" tile "$tmp/$kind.png" --times 2x2 -o "$tmp/$kind-2x2.png"
  convert "$tmp/$kind-2x2.png" -resize 50% "docs/game-$kind-2x2.png"
done

# Seeds 0 … 7 of one record.
labels=()
for seed in 0 1 2 3 4 5 6 7; do
  "$q" render "${rec[@]}" --x-size 16 --y-size 16 --palette moss --seed "$seed" --size 192x192 \
    -o "$tmp/seed$seed.png"
  labels+=(-label "seed $seed" "$tmp/seed$seed.png")
done
montage "${labels[@]}" -tile 4x2 -geometry +4+4 -background '#18181c' -fill '#e6e6e6' \
  -pointsize 14 docs/game-seeds.png
ls -l docs/game-*.png
