#!/usr/bin/env bash
# Installs a native build into a temporary prefix, moves the prefix away (an
# installed tree must work wherever it lies) and checks what it holds: the
# files, the sonames and link names, the exported symbols (the library's are
# exactly the .def names; no library carries a test hook), and package files
# that name no absolute path; the Python package in the folder where the
# configured prefix's python3 finds it.
#   install.sh BUILD_DIR WORK_DIR PYTHON_SITEDIR PYTHON PREFIX
set -euo pipefail
build=$1 work=$2 site=$3 python=$4 configured=$5
src=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^#define Q32TXTUR_VERSION_STRING "\(.*\)"/\1/p' "$src/include/q32txtur.h")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
cd "$work/prefix"
fail() { echo "install: $*" >&2; exit 1; }

for f in bin/q32tex include/q32txtur/{q32txtur.h,q32params.h,q32names.h,q32host.h,q32hostext.h,q32global.h} \
         "$libdir"/pkgconfig/q32txtur.pc "$libdir"/cmake/q32txtur/q32txturConfig.cmake \
         "$libdir"/cmake/q32txtur/q32txturConfigVersion.cmake \
         share/q32txtur/presets/marble.preset \
         share/doc/q32txtur/{README.md,LICENSE,CHANGELOG.md,docs/q32tex.md,docs/presets.png,html/index.html} \
         share/doc/q32txtur/examples/render.c "$site"/q32txtur/{__init__.py,_native.py,_install.py,py.typed,LICENSE}; do
  [ -f "$f" ] || fail "missing $f"
done

# Each library: the file of the version, the soname link, the link name.
for name in q32txtur q32txtur-hostbase q32txtur-hostcomm q32txtur-globalmem; do
  lib=$libdir/lib$name.so
  [ -f "$lib.$version" ] && [ ! -L "$lib.$version" ] || fail "missing $lib.$version"
  [ "$(readlink "$lib.0")" = "lib$name.so.$version" ] || fail "$lib.0 is no link to the version"
  [ "$(readlink "$lib")" = "lib$name.so.0" ] || fail "$lib is no link to the soname"
  soname=$(readelf -d "$lib.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$name.so.0" ] || fail "$lib: soname '$soname'"
  runpath=$(readelf -d "$lib.$version" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN' ] || fail "$lib: runpath '$runpath'"
done
"$src/scripts/check-exports.sh" "$libdir/libq32txtur.so" "$src/src/api/q32txtur.def"
check_names() {
  local lib=$1 pattern=$2 bad
  bad=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -Ev "^($pattern)\$" || true)
  [ -z "$bad" ] || fail "$lib exports more than its services: $(echo $bad)"
}
check_names "$libdir/libq32txtur-hostbase.so" 'buf32(Alloc|Free|GetInfo|GetMem|GetMemWithBC|GetWHU|Lock|MergeMem|Unlock|LiveCount|CachedBytes|TrimCache)'
check_names "$libdir/libq32txtur-hostcomm.so" 'c32(SetDLLErrInfo|GetLastDLLErrInfo|ClearDLLErrInfo)'
check_names "$libdir/libq32txtur-globalmem.so" 'Global(Alloc|Free|Size|Handle|Lock|Unlock)|q32Compat(LiveBlocks|LiveBytes|CachedBytes|TrimCache)'
# The Python package's own library lives in the package and finds the
# others in the prefix's library folder.
pylib=$site/q32txtur/libq32txtur-py.so.0
[ -f "$pylib" ] || fail "missing $pylib"
check_names "$pylib" 'q32py[A-Za-z]*'
runpath=$(readelf -d "$pylib" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "\$ORIGIN:\$ORIGIN/$(realpath -m --relative-to="/p/$site/q32txtur" "/p/$libdir")" ] ||
  fail "$pylib: runpath '$runpath'"
# Debian's python3 reads the folder of the configured prefix, and that of /usr.
if "$python" -c 'import sysconfig, sys; sys.exit("deb_system" not in sysconfig.get_scheme_names())'; then
  "$python" -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$configured/$site" ||
    fail "$python does not read $configured/$site"
  usr=$(cmake -DPYTHON="$python" -DPREFIX=/usr -P "$src/python/sitedir.cmake" 2>&1)
  [ "$usr" = lib/python3/dist-packages ] || fail "the package folder under /usr is '$usr'"
fi
if find . -name '*testing*' | grep -q .; then
  fail "test builds installed: $(find . -name '*testing*')"
fi

# Relocatable: no package file names the prefix it was installed to, the
# build or the sources.
if grep -rlE "$work/staged|$build|$src" "$libdir"/pkgconfig "$libdir"/cmake "$site"; then
  fail "package files above name absolute paths"
fi
# The installed README and reference pages keep their links and images.
cmake -DSOURCE="$PWD/share/doc/q32txtur" -P "$src/docs/links.cmake" >/dev/null ||
  fail "the installed documents have broken links"
runpath=$(readelf -d bin/q32tex | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "q32tex: runpath '$runpath'"
bin/q32tex render --size 8x8 -o "$work/tool-check.png" >/dev/null || fail "installed q32tex does not run"
(cd / && PYTHONPATH="$work/prefix/$site" "$python" -c 'import q32txtur; q32txtur.render((8, 8), preset="wood")') ||
  fail "the installed Python package does not render"
# The GEGL module, where it was built: in gegl-0.4 of the library folder,
# finding the libraries one folder up, loaded and run by the gegl command.
if [ -f "$build/bin/gegl-0.4/q32txtur-gegl.so" ]; then
  module=$libdir/gegl-0.4/q32txtur-gegl.so
  [ -f "$module" ] || fail "missing $module"
  runpath=$(readelf -d "$module" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN:$ORIGIN/..' ] || fail "$module: runpath '$runpath'"
  if command -v gegl >/dev/null; then
    system=$(pkg-config --variable=pluginsdir gegl-0.4)
    GEGL_PATH="$system:$PWD/$libdir/gegl-0.4" gegl -o "$work/gegl-check.png" -- \
      q32:texture width=8 height=8 >/dev/null 2>&1 && [ -s "$work/gegl-check.png" ] ||
      fail "the installed GEGL module does not render"
  fi
fi
echo "installed and moved: $(find . -type f | wc -l) files, $(find . -type l | wc -l) links in $work/prefix"
