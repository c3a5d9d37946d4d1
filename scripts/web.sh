#!/usr/bin/env bash
# The page: builds it into build/web/ (the wasm preset's module beside the
# page's files; nothing runs on a server), serves that folder on 127.0.0.1,
# or runs its tests.
#   scripts/web.sh [build]        build/web/index.html and its assets
#   scripts/web.sh serve [PORT]   http://127.0.0.1:PORT/ (default 8032); Ctrl-C stops
#   scripts/web.sh test           the module under Node.js and the page in Chromium
#                                 against q32tex (needs the native preset's build)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/web

build() {
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm --target q32web
  rm -rf "$out.new"
  mkdir -p "$out.new"
  cp web/index.html web/style.css web/main.js web/controls.js web/worker.js web/engine.js \
     web/png.js "$out.new/"
  cp build/wasm/bin/q32web.js build/wasm/bin/q32web.wasm "$out.new/"
  rm -rf "$out"
  mv "$out.new" "$out"
  echo "web: $out/index.html ($(du -sk "$out" | cut -f1) KiB); scripts/web.sh serve to open it"
}

case "${1:-build}" in
  build) build ;;
  serve)
    [ -f "$out/index.html" ] || build
    exec python3 scripts/web_serve.py "$out" "${2:-8032}"
    ;;
  test)
    build
    [ -x build/native/bin/q32tex ] || {
      cmake --preset native >/dev/null
      cmake --build --preset native --target q32tex
    }
    (cd tests/web && npm ci --no-audit --no-fund --silent)
    node --test --test-concurrency=1 tests/web/
    ;;
  *)
    echo "usage: scripts/web.sh [build|serve [PORT]|test]" >&2
    exit 2
    ;;
esac
