#!/usr/bin/env bash
# Installs the GIMP plug-in of a build for one user: the plug-in, the
# project's shared libraries it loads and the presets, in a folder of their
# own under the user's GIMP 2.10 plug-ins, so no system install is needed.
#
#   scripts/gimp-install.sh [BUILD_DIR]     (default build/native)
#
# The profile is $GIMP2_DIRECTORY when set (as GIMP itself reads it), else
# ${XDG_CONFIG_HOME:-~/.config}/GIMP/2.10.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
plugin="$build/bin/q32txtur-gimp"
if [ ! -x "$plugin" ]; then
  echo "gimp-install: $plugin not found; build it first (libgimp2.0-dev installed," \
       "cmake --build --preset native --target q32txtur-gimp)" >&2
  exit 1
fi

profile=${GIMP2_DIRECTORY:-${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10}
dest="$profile/plug-ins/q32txtur-gimp"
stage="$profile/plug-ins/.q32txtur-gimp.new"
rm -rf "$stage"
mkdir -p "$stage/presets"

# The project's libraries the plug-in resolves inside the build tree, under
# the names it asks for (sonames), found beside it through $ORIGIN.
libs=0
while read -r name _ path _; do
  case "$path" in
    "$build"/*) cp -L "$path" "$stage/$name"; libs=$((libs + 1)) ;;
  esac
done < <(ldd "$plugin")
if [ "$libs" -eq 0 ]; then
  echo "gimp-install: ldd found none of the project's libraries for $plugin" >&2
  rm -rf "$stage"
  exit 1
fi
cp "$plugin" "$stage/"
cp "$root"/tools/presets/*.preset "$stage/presets/"

# Replace the old folder only once the new one is complete.
rm -rf "$dest"
mv "$stage" "$dest"
echo "GIMP plug-in installed in $dest"
