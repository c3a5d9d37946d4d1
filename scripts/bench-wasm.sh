#!/usr/bin/env bash
# The library in Node.js against the native build: q32dlltime (the render
# timer of the exports) natively (AVX2 where the CPU has it, and the SSE2
# kernels), in the wasm preset (SSE2 lanes on SIMD128) and in a build with
# the scalar kernels (Q32_WASM_SIMD=OFF), each pinned to one core, in turn
# for a number of rounds; prints each one's least time and the ratios.
#   scripts/bench-wasm.sh [rounds, default 5]
#   Q32_BENCH_CPU=N  the core to pin to (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
rounds=${1:-5}

cmake --preset native >/dev/null
cmake --build --preset native --target q32dlltime >/dev/null
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target q32dlltime >/dev/null
cmake -S . -B build/wasm-scalar -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQ32_TOOLS=OFF -DQ32_GIMP=OFF -DQ32_TESTS=OFF -DQ32_BENCH=ON \
  -DQ32_WASM_SIMD=OFF -Wno-dev >/dev/null
cmake --build build/wasm-scalar --target q32dlltime >/dev/null

pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "${Q32_BENCH_CPU:-1}")
fi
node=(node --no-experimental-fetch)
out=build/wasm/bench.jsonl
: >"$out"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  for c in Default/512 Turbulence/512; do
    "${pin[@]}" build/native/bin/q32dlltime --rounds 3 --filter "$c" |
      sed 's/^{/{"run": "native", /' >>"$out"
    Q32_SIMD=sse2 "${pin[@]}" build/native/bin/q32dlltime --rounds 3 --filter "$c" |
      sed 's/^{/{"run": "native-sse2", /' >>"$out"
    "${pin[@]}" "${node[@]}" build/wasm/bin/q32dlltime.js --rounds 3 --filter "$c" |
      sed 's/^{/{"run": "wasm", /' >>"$out"
    "${pin[@]}" "${node[@]}" build/wasm-scalar/bin/q32dlltime.js --rounds 3 --filter "$c" |
      sed 's/^{/{"run": "wasm-scalar", /' >>"$out"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "node $(node --version), $rounds rounds, least time of one render:"
python3 - "$out" <<'PY'
import json, sys
best = {}
for line in open(sys.argv[1]):
    r = json.loads(line)
    key = (r["name"], r["run"])
    best[key] = min(best.get(key, 1e300), r["ns"])
runs = ["native", "native-sse2", "wasm", "wasm-scalar"]
print("%-16s" % "case" + "".join("%14s" % r for r in runs) +
      "   wasm/native  wasm/native-sse2  wasm-scalar/native")
for name in ["Default/512", "Turbulence/512"]:
    t = [best[(name, r)] / 1e6 for r in runs]
    print("%-16s" % name + "".join("%11.3f ms" % v for v in t) +
          "%14.2f %17.2f %19.2f" % (t[2] / t[0], t[2] / t[1], t[3] / t[0]))
PY
