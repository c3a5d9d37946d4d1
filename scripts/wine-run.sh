#!/usr/bin/env bash
# Runs a Windows program of the win32 build under Wine, with the Wine prefix
# kept beside the program's bin/ folder.
set -euo pipefail
exe=$1
shift
bindir=$(cd "$(dirname "$exe")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$(dirname "$bindir")/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPATH="$bindir"
exec wine "$exe" "$@"
