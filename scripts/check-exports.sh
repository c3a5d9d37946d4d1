#!/usr/bin/env bash
# Checks that a built library exports exactly the names of the .def file,
# undecorated, and nothing else: check-exports.sh LIBRARY DEF-FILE
set -euo pipefail
lib=$1 def=$2
want=$(sed -n 's/^[[:space:]]*\(q32[A-Za-z0-9_]*\)@[0-9]*.*/\1/p' "$def" | sort)
case "$lib" in
  *.dll) have=$(i686-w64-mingw32-objdump -p "$lib" |
                sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
                sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort) ;;
  *)     have=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort) ;;
esac
if [ "$want" != "$have" ]; then
  echo "exports of $lib differ from $def:"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi
echo "$(echo "$have" | wc -l) exports as listed: $(echo $have)"
