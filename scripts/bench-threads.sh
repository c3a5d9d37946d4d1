#!/usr/bin/env bash
# The thread targets of the library and the GEGL operation, from one run of
# q32bench (not pinned: the threads need cores of their own): the full-tile
# 4096² turbulence as 64 rectangles of 512² on 1 … 8 threads beside the
# whole render, and q32:texture at 2048² on 1 and 8 of GEGL's threads.  Each
# benchmark is repeated, interleaved at random, and the ratios take each
# one's least time; the load average before and after is printed.
#   scripts/bench-threads.sh [extra q32bench arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target q32bench q32txtur-gegl >/dev/null
out=build/native/bench
mkdir -p "$out"
load() { cut -d' ' -f1-3 /proc/loadavg; }
before=$(load)
build/native/bin/q32bench --benchmark_filter='(Whole|Rects|Gegl/Texture)/FullTileTurbulence' \
  --benchmark_format=json --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.5 "$@" >"$out/threads.json"
after=$(load)
python3 - "$out/threads.json" "$before" "$after" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
least = {}
for r in runs:
    if r.get("run_type") == "iteration":
        name = r["run_name"]
        least[name] = min(least.get(name, float("inf")), r["real_time"])
def t(name):
    return least[name + "/real_time"]
rects = "Rects/FullTileTurbulence/threads:"
gegl = "Gegl/Texture/FullTileTurbulence/2048/threads:"
print(f"load average before {sys.argv[2]}, after {sys.argv[3]}; least of 7 runs")
print("| benchmark | time | ratio | target |")
print("|---|---|---|---|")
whole = t("Whole/FullTileTurbulence")
print(f"| whole render 4096², 1 thread | {whole:.1f} ms | | |")
for n in (1, 2, 4, 8):
    print(f"| 64 rectangles of 512², {n} thread{'s' if n > 1 else ''} | {t(rects + str(n)):.1f} ms "
          f"| {t(rects + '1') / t(rects + str(n)):.2f} × 1 thread | "
          f"{'≥ 6 ' + ('met' if t(rects + '1') / t(rects + '8') >= 6 else 'not met') if n == 8 else ''} |")
r = t(rects + "1") / whole
print(f"| 64 rectangles one after another / whole render | | {r:.3f} | ≤ 1.1 "
      f"{'met' if r <= 1.1 else 'not met'} |")
for n in (1, 8):
    print(f"| q32:texture 2048², GEGL_THREADS={n} | {t(gegl + str(n)):.1f} ms | "
          f"{t(gegl + '1') / t(gegl + str(n)):.2f} × 1 thread | "
          f"{'≥ 4 ' + ('met' if t(gegl + '1') / t(gegl + '8') >= 4 else 'not met') if n == 8 else ''} |")
EOF
