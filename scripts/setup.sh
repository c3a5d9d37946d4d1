#!/usr/bin/env bash
# Installs what the builds need from Debian's packages, when missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config googletest libgtest-dev libbenchmark-dev libpng-dev libtiff-dev libdeflate-dev
          g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
          emscripten nodejs chromium
          mingw-w64-i686-dev wine wine32:i386 fonts-wine xvfb xauth clang libclang-rt-14-dev libnoise-dev libgegl-dev
          llvm python3-pytest python3-numpy python3-setuptools python3-wheel python3-venv python3-pip
          blender doxygen
          gimp libgimp2.0-dev gegl xdotool imagemagick man-db clang-format libx11-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm for the page's tests: Debian's package, unless Node.js brought its own.
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
  exit 1
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
