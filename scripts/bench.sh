#!/usr/bin/env bash
# Builds the benchmarks and prints the tables of docs/performance.md from one
# run: q32bench (ours and the peers in the same process, pinned to one core),
# the same noise rows with the SSE2 kernels, q32peak per render, and the DLL
# render timer under Wine against the same timer natively.
#   scripts/bench.sh [extra q32bench arguments, e.g. --benchmark_filter=Render]
#   Q32_BENCH_CPU=N  the core to pin to (default 1); Q32_BENCH_NO_DLL=1 skips Wine
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake --preset native >/dev/null
cmake --build --preset native --target q32bench q32peak q32threads q32dlltime
dll=
if [ -z "${Q32_BENCH_NO_DLL:-}" ]; then
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target q32dlltime
  dll=build/win32/bin/q32dlltime.exe
fi
bin=build/native/bin
out=build/native/bench
mkdir -p "$out"

pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "${Q32_BENCH_CPU:-1}")
fi
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average before: $(load)" >"$out/load.txt"

"${pin[@]}" "$bin/q32bench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.3 "$@" >"$out/bench.json"

# The noise rows again with the SSE2 kernels (the default takes AVX2 where the
# CPU has it).
Q32_SIMD=sse2 "${pin[@]}" "$bin/q32bench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.3 \
  --benchmark_filter='^Ours/(Generic|Tile)/|^Ours/Render/(Turbulence|DiffNoise)' >"$out/bench-sse2.json"

: >"$out/peak.jsonl"
for c in Default/512 Default/4096 Turbulence/512 DiffNoise/512 Gradient5/1024 Emboss4/2048 \
         Turbulence100/512 DiffNoise100/512 Emboss2/1024; do
  "$bin/q32peak" "$c" >>"$out/peak.jsonl"
done

# 4 and 8 threads of one process against as many processes, each rendering
# Default 4096² three times; on as many cores as they take.
"$bin/q32threads" 4 8 >"$out/threads.jsonl"

# The DLL under Wine against the same program natively, three times in turn:
# natively as the stand-ins give memory (freed blocks come back touched) and
# with every large block mapped afresh (the stand-ins' caches trimmed before
# every call, MALLOC_MMAP_THRESHOLD_ for glibc's blocks below 1 MiB), as the
# Windows heap (and Wine's) gives blocks above 512 KiB.
: >"$out/dll.jsonl"
if [ -n "$dll" ]; then
  export WINEPREFIX="$PWD/build/win32/wineprefix" WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  for round in 1 2 3; do
    "${pin[@]}" "$bin/q32dlltime" | sed 's/^{/{"run": "native", /' >>"$out/dll.jsonl"
    MALLOC_MMAP_THRESHOLD_=131072 "${pin[@]}" "$bin/q32dlltime" --fresh |
      sed 's/^{/{"run": "native-fresh", /' >>"$out/dll.jsonl"
    "${pin[@]}" scripts/wine-run.sh "$dll" | tr -d '\r' | sed 's/^{/{"run": "dll", /' >>"$out/dll.jsonl"
  done
  wineserver -k 2>/dev/null || true
fi
echo "load average after: $(load)" >>"$out/load.txt"

python3 scripts/bench_ratios.py "$out/bench.json" --sse2 "$out/bench-sse2.json" \
  --peak "$out/peak.jsonl" --threads "$out/threads.jsonl" --dll "$out/dll.jsonl"
cat "$out/load.txt"
