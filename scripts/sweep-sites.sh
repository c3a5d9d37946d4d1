#!/usr/bin/env bash
# Lists the allocation points that the allocation-failure sweep made fail,
# as source lines (native-asan build, which carries debug information), next
# to every GlobalAlloc call in the library's sources.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan --target test_alloc_sweep >/dev/null
echo "failed by the sweep:"
build/native-asan/bin/test_alloc_sweep | sed -n 's/^sweep site //p' | while read -r site; do
  addr2line -i -e "${site%+*}" "$(printf '0x%x' $((${site#*+} - 1)))" | head -1 | sed "s|^$PWD/||"
done | sort -u
echo "GlobalAlloc calls in src/:"
grep -rn 'GlobalAlloc(' src | grep -v '^\S*:\s*//' | cut -d: -f1,2 | sort -u
