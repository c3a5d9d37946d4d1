#!/usr/bin/env bash
# Runs the Windows demo host of the win32 build under Wine: the options
# dialog opens on a default record (or field=value pairs given here); on OK
# the texture is written to a BMP file (out=FILE.bmp, default texture.bmp).
#   scripts/texhost.sh [out=FILE.bmp] [width=N] [height=N] [field=value ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$root/build/win32/bin/texhost.exe
if [ ! -f "$exe" ]; then
  (cd "$root" && cmake --preset win32 >/dev/null)
  cmake --build "$root/build/win32" --target texhost
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$root/scripts/wine-run.sh" "$exe" "$@"
fi
exec "$root/scripts/wine-run.sh" "$exe" "$@"
