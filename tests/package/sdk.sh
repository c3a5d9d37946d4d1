#!/usr/bin/env bash
# Packs the win32 build's SDK with CPack, unpacks the ZIP into a temporary
# folder and checks its files; builds the C example against the unpacked
# headers with the mingw compiler twice (mingw's import libraries, and the
# Microsoft-style .lib files), checks that both programs import the plain
# export names, runs them under Wine and compares their images with the
# native example's (exit 77, skipped, when there is no native image yet).
#   sdk.sh BUILD_DIR WORK_DIR NATIVE_IMAGE
set -euo pipefail
build=$1 work=$2 native=$3
src=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^#define Q32TXTUR_VERSION_STRING "\(.*\)"/\1/p' "$src/include/q32txtur.h")
cc=$(sed -n 's/^set(CMAKE_C_COMPILER \(.*\))$/\1/p' "$src/cmake/mingw-i686.cmake")
fail() { echo "sdk: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/unpacked"
cpack --config "$build/CPackConfig.cmake" -B "$work/pack" >/dev/null
zip=$work/pack/q32txtur-$version-win32.zip
[ -f "$zip" ] || fail "no $zip"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
sdk=$work/unpacked/q32txtur-$version-win32
for f in README-hosts.md LICENSE CHANGELOG.md html/index.html html/q32global_8h.html \
         examples/render.c lib/q32txtur.def \
         bin/{q32txtur.dll,q32Base.dll,q32Comm.dll,q32Clips.dll,texhost.exe} \
         lib/{libq32txtur.dll.a,libq32Base.dll.a,libq32Comm.dll.a,libq32Clips.dll.a} \
         lib/{q32txtur.lib,q32Base.lib,q32Comm.lib,q32Clips.lib} \
         include/{q32txtur.h,q32params.h,q32names.h,q32host.h,q32hostext.h,q32clips.h,q32clipsext.h,q32global.h}; do
  [ -f "$sdk/$f" ] || fail "the ZIP has no $f"
done
"$src/scripts/check-exports.sh" "$sdk/bin/q32txtur.dll" "$sdk/lib/q32txtur.def"

flags=(-std=c99 -pedantic -Wall -Wextra -Werror -O2 -static-libgcc -I"$sdk/include")
"$cc" "${flags[@]}" "$sdk/examples/render.c" -L"$sdk/lib" -lq32txtur -lq32Base -lq32Comm \
  -o "$sdk/bin/render-mingw.exe"
"$cc" "${flags[@]}" "$sdk/examples/render.c" "$sdk"/lib/{q32txtur,q32Base,q32Comm}.lib \
  -o "$sdk/bin/render-msvclib.exe"
for exe in render-mingw render-msvclib; do
  # The names the program imports from q32txtur.dll, as the DLL exports them.
  imports=$(i686-w64-mingw32-objdump -p "$sdk/bin/$exe.exe" |
            awk '/DLL Name:/ {dll = $3; next} dll == "q32txtur.dll" && $NF ~ /^q32/ {print $NF}' | sort)
  want="q32GenerateTexture q32GetPredefined256ColorTable q32TextureDataAlloc q32TextureDataFree q32TextureSetColorEntry"
  [ "$(echo $imports)" = "$want" ] || fail "$exe imports '$(echo $imports)' from q32txtur.dll"
  (cd "$work" && "$src/scripts/wine-run.sh" "$sdk/bin/$exe.exe" "$exe.ppm" >/dev/null) ||
    fail "$exe.exe failed under Wine"
done
cmp "$work/render-mingw.ppm" "$work/render-msvclib.ppm"
if [ ! -f "$native" ]; then
  echo "sdk: skipped the comparison: no native image $native (test the native preset first)"
  exit 77
fi
cmp "$native" "$work/render-mingw.ppm"
echo "SDK example under Wine: same image as the native build ($(wc -c < "$native") bytes)"
