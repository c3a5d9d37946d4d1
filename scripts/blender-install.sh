#!/usr/bin/env bash
# Installs the Blender add-on q32txtur_blender and the q32txtur package it
# needs (with the libraries it carries) for one user, as gimp-install.sh
# does for GIMP: the package into the modules folder of Blender's user
# add-ons (on Blender's path also with --factory-startup), the add-on beside
# it.  pip builds the package offline from this checkout, through CMake in
# BUILD_DIR/python-package (kept: a later install rebuilds only what
# changed).
#
#   scripts/blender-install.sh [BUILD_DIR]     (default build/native)
#
# The scripts folder is $BLENDER_USER_SCRIPTS when set (as Blender reads
# it), else ${XDG_CONFIG_HOME:-~/.config}/blender/VERSION/scripts for the
# blender on PATH (or $BLENDER).  Then enable "q32txtur Textures" under
# Edit > Preferences > Add-ons.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build/native}" && cd "${1:-$root/build/native}" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ -n "${BLENDER_USER_SCRIPTS:-}" ]; then
  scripts=$BLENDER_USER_SCRIPTS
else
  blender=${BLENDER:-blender}
  version=$("$blender" --version 2>/dev/null | sed -n 's/^Blender \([0-9]*\.[0-9]*\).*/\1/p' | head -1)
  if [ -z "$version" ]; then
    echo "blender-install: cannot run '$blender --version'; set BLENDER or BLENDER_USER_SCRIPTS" >&2
    exit 1
  fi
  scripts=${XDG_CONFIG_HOME:-$HOME/.config}/blender/$version/scripts
fi

# pip builds in the folder it is given: a copy, so that the checkout stays clean.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$root/python" "$stage/python"
rm -rf "$stage/python/build" "$stage/python"/*.egg-info
mkdir -p "$scripts/addons/modules"
Q32TXTUR_SOURCE=$root Q32TXTUR_BUILD_DIR=$build/python-package \
  "$python" -m pip install --quiet --root-user-action=ignore --no-build-isolation --no-index --no-deps --upgrade \
  --target "$scripts/addons/modules" "$stage/python"

rm -rf "$scripts/addons/.q32txtur_blender.new"
cp -r "$root/blender/q32txtur_blender" "$scripts/addons/.q32txtur_blender.new"
find "$scripts/addons/.q32txtur_blender.new" -name __pycache__ -prune -exec rm -rf {} +
rm -rf "$scripts/addons/q32txtur_blender"
mv "$scripts/addons/.q32txtur_blender.new" "$scripts/addons/q32txtur_blender"
echo "Blender add-on installed in $scripts/addons/q32txtur_blender (package in $scripts/addons/modules)"
