#!/usr/bin/env bash
# Builds the native benchmarks, runs them once (ours and the peers in the same
# run, pinned to one core when taskset is there) and prints the ratio table.
#   scripts/bench.sh [extra q32bench arguments, e.g. --benchmark_filter=Render]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake --preset native -DQ32_BENCH=ON >/dev/null
cmake --build --preset native --target q32bench q32peak
bin=build/native/bin
out=build/native/bench
mkdir -p "$out"

pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "${Q32_BENCH_CPU:-1}")
fi

"${pin[@]}" "$bin/q32bench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.3 "$@" >"$out/bench.json"

: >"$out/peak.jsonl"
for c in Default/512 Default/4096 Turbulence/512 DiffNoise/512 Gradient5/1024 Emboss4/2048; do
  "$bin/q32peak" "$c" >>"$out/peak.jsonl"
done

python3 scripts/bench_ratios.py "$out/bench.json" "$out/peak.jsonl"
