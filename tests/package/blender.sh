#!/usr/bin/env bash
# The Blender add-on for real: scripts/blender-install.sh into a scripts
# folder of its own, then test_blender.py inside headless Blender
# (--factory-startup), against q32tex.  Exit 77 (skipped) without Blender.
#   blender.sh BUILD_DIR WORK_DIR Q32TEX
set -euo pipefail
build=$1 work=$2
export Q32TEX=$3
here=$(cd "$(dirname "$0")" && pwd)
command -v blender >/dev/null || { echo "blender: not installed, skipped"; exit 77; }
rm -rf "$work"
mkdir -p "$work/config"
export BLENDER_USER_SCRIPTS=$work/scripts BLENDER_USER_CONFIG=$work/config
unset PYTHONPATH LD_LIBRARY_PATH Q32TXTUR_LIBDIR
"$here/../../scripts/blender-install.sh" "$build"
cd "$work"
blender -b --factory-startup --python-exit-code 1 --python-expr "
import sys, pytest
sys.exit(pytest.main(['-q', '-p', 'no:cacheprovider', '$here/test_blender.py']))"
