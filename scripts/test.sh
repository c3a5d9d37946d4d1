#!/usr/bin/env bash
# Builds the presets and runs every test: native, native-asan, native-tsan
# (the thread tests under ThreadSanitizer), win32 (under Wine, inside Xvfb for
# the dialogs), native-fuzz (each fuzz target over a fixed number of inputs;
# scripts/fuzz.sh runs them for longer), wasm and wasm-threads (the library's
# suites under Node.js), then the page (scripts/web.sh test: its module under
# Node.js and the page in Chromium, against the native build's q32tex).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/format.sh --check

presets=(${Q32_PRESETS:-native native-asan native-tsan win32 native-fuzz wasm wasm-threads})
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
for preset in "${presets[@]}"; do
  echo "=== $preset: test"
  if [ "$preset" = win32 ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" scripts/win32-tests.sh
  else
    ctest --preset "$preset"
  fi
done
if [ -z "${Q32_PRESETS:-}" ] || [[ " $Q32_PRESETS " == *" wasm "* ]]; then
  echo "=== the page: test"
  scripts/web.sh test
fi
