#!/usr/bin/env bash
# Runs the win32 tests under Wine; call it inside an X server (xvfb-run).
# The Wine prefix is made on first use inside that same X server and the
# wine server is waited for, so that no Wine process from the set-up holds a
# display of its own when the dialogs open.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX="$PWD/build/win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
status=0
ctest --preset win32 "$@" || status=$?
wineserver -k 2>/dev/null || true
exit $status
