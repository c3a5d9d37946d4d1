#!/usr/bin/env bash
# Builds the installed C example outside the tree three ways (pkg-config with
# the C compiler, find_package with CMake, the C++ compiler), runs each and
# compares their images with each other and with q32tex render of the same
# record.  Leaves the image in WORK_DIR/render.ppm for the SDK test.
#   examples.sh PREFIX WORK_DIR PYTHON
set -euo pipefail
prefix=$1 work=$2 python=$3
here=$(cd "$(dirname "$0")" && pwd)
libdir=$(dirname "$(find "$prefix" -name q32txtur.pc -path '*/pkgconfig/*')")/..
example=$prefix/share/doc/q32txtur/examples
rm -rf "$work"
mkdir -p "$work"
export PKG_CONFIG_PATH=$libdir/pkgconfig

cc -std=c99 -Wall -Wextra -pedantic -Werror "$example/render.c" \
  $(pkg-config --cflags --libs q32txtur) -o "$work/render-pkgconfig"
c++ -std=c++11 -Wall -Wextra -pedantic -Werror -x c++ "$example/render.c" -x none \
  $(pkg-config --cflags --libs q32txtur) -o "$work/render-cxx"
# The C++ tables compile for a host in the standard they name.
for header in q32names.h:c++17 q32params.h:c++20; do
  echo "#include <${header%%:*}>" | c++ -std="${header##*:}" -Wall -Wextra -pedantic -Werror \
    -fsyntax-only $(pkg-config --cflags q32txtur) -x c++ -
done
cmake -S "$example" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake" >/dev/null

LD_LIBRARY_PATH=$libdir "$work/render-pkgconfig" "$work/pkgconfig.ppm" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/render-cxx" "$work/cxx.ppm" >/dev/null
"$work/cmake/render" "$work/cmake.ppm" >/dev/null # its run path finds the libraries
"$prefix/bin/q32tex" render --noise turbulence --amplitude 120 --shift 20 --hi-freq 5 \
  --x-size 32 --y-size 32 --max-random 8 --pattern 0 --palette 1 --hue 0 -o "$work/q32tex.png"

cmp "$work/pkgconfig.ppm" "$work/cxx.ppm"
cmp "$work/pkgconfig.ppm" "$work/cmake.ppm"
"$python" "$here/images.py" same "$work/pkgconfig.ppm" "$work/q32tex.png"
cp "$work/pkgconfig.ppm" "$work/render.ppm"
