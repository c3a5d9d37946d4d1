#!/usr/bin/env bash
# Installs the GEGL operation q32:texture of a build for one user: the
# module and the project's shared libraries it loads, in GEGL's module folder
# of the user, where GEGL programs (GIMP, the gegl command) find it at their
# next start.
#
#   scripts/gegl-install.sh [BUILD_DIR]     (default build/native)
#
# The folder is ${XDG_DATA_HOME:-~/.local/share}/gegl-0.4/plug-ins, as GEGL
# reads it.  GEGL loads every file there whose name ends in .so; the
# libraries go in under their sonames (libq32txtur.so.0, ...), which it
# leaves alone, and the module finds them beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
module="$build/bin/gegl-0.4/q32txtur-gegl.so"
if [ ! -f "$module" ]; then
  echo "gegl-install: $module not found; build it first (libgegl-dev installed," \
       "cmake --build --preset native --target q32txtur-gegl)" >&2
  exit 1
fi

dest=${XDG_DATA_HOME:-$HOME/.local/share}/gegl-0.4/plug-ins
stage="$dest/.q32txtur-gegl.new"
rm -rf "$stage"
mkdir -p "$stage"

# The project's libraries the module resolves inside the build tree, under
# the names it asks for.
libs=()
while read -r name _ path _; do
  case "$path" in
    "$build"/*) cp -L "$path" "$stage/$name"; libs+=("$name") ;;
  esac
done < <(ldd "$module")
if [ ${#libs[@]} -eq 0 ]; then
  echo "gegl-install: ldd found none of the project's libraries for $module" >&2
  rm -rf "$stage"
  exit 1
fi
cp "$module" "$stage/"

# The libraries first, the module last, each replaced by a rename, so that
# a GEGL starting meanwhile finds a whole old or a whole new module.
for f in "${libs[@]}" q32txtur-gegl.so; do
  mv -f "$stage/$f" "$dest/$f"
done
rmdir "$stage"
echo "GEGL operation q32:texture installed in $dest"
