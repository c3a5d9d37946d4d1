#!/usr/bin/env bash
# The package as pip installs it, offline: built from a copy of python/
# through CMake (BUILD_DIR/python-package), installed into a venv made with
# --system-site-packages (NumPy from Debian), and as a wheel into a second
# venv.  Each is imported from another folder with no PYTHONPATH or
# LD_LIBRARY_PATH, finds the libraries it carries (run paths $ORIGIN, no
# build path in the package) and renders a preset as q32tex does.
#   pip.sh BUILD_DIR WORK_DIR PYTHON Q32TEX
set -euo pipefail
build=$1 work=$2 python=$3 q32tex=$4
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
fail() { echo "pip: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/elsewhere"
cp -r "$src/python" "$work/python"
rm -rf "$work/python/build" "$work/python"/*.egg-info
unset PYTHONPATH LD_LIBRARY_PATH Q32TXTUR_LIBDIR
export Q32TXTUR_SOURCE=$src Q32TXTUR_BUILD_DIR=$build/python-package
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_ROOT_USER_ACTION=ignore
pip() { "$1/bin/python" -m pip "${@:2}" --quiet --no-index; }

# The venvs use the system's pip (--without-pip saves ensurepip's copy of it).
"$python" -m venv --system-site-packages --without-pip "$work/venv"
pip "$work/venv" install --no-build-isolation "$work/python"
pip "$work/venv" wheel --no-build-isolation --no-deps -w "$work/wheels" "$work/python"
wheel=$(ls "$work/wheels"/q32txtur-*-py3-none-linux_*.whl) || fail "no platform wheel: $(ls "$work/wheels")"
"$python" -m venv --system-site-packages --without-pip "$work/venv-wheel"
pip "$work/venv-wheel" install "$wheel"

"$q32tex" render --preset marble --size 64x48 -o "$work/tool.png"
for venv in venv venv-wheel; do
  package=$(cd "$work/elsewhere" && "$work/$venv/bin/python" - "$work/tool.png" "$here" <<'PY'
import os, sys
sys.path.append(sys.argv[2])  # images.py, the tests' PNG reader
import images, q32txtur
folder = os.path.dirname(q32txtur.__file__)
assert folder.startswith(sys.prefix + os.sep), folder
assert q32txtur.presets() and os.path.isfile(os.path.join(folder, "LICENSE"))
tool = images.read_png(sys.argv[1])
assert q32txtur.render((64, 48), preset="marble").tobytes() == tool.tobytes()
print(folder)
PY
) || fail "$venv: the installed package does not render as q32tex"
  for lib in "$package"/lib*.so.0; do
    runpath=$(readelf -d "$lib" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    case "$runpath" in '$ORIGIN'*) ;; *) fail "$lib: run path '$runpath'" ;; esac
  done
  [ "$(ls "$package"/lib*.so.0 | wc -l)" -eq 5 ] || fail "$venv: not the five libraries"
  if grep -rlE --exclude-dir=__pycache__ "$build/python-package|$src/(python|src|include|preset|tools)" \
       "$package"; then
    fail "$venv: package files name the build or the sources"
  fi
done
echo "pip: installed from the checkout and from $(basename "$wheel")"
