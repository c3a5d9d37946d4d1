#!/usr/bin/env bash
# Benchmarks of q32tex's own work: whole `q32tex render` processes of 4096²
# PNGs against the library's render alone of the same record, pinned to one
# core (the renders interleaved in a run of their own, so that no encoder
# benchmark of seconds leaves the system's free pages idle between two tool
# runs); the full tile on 1 and 8 threads and its layers, not pinned; then,
# pinned again, the PNG encoder by filter, level and threads with the file
# sizes, and zlib against libdeflate on the encoder's bands.  Prints the
# tables of docs/performance.md (the tool's own work).
#   scripts/bench-tool.sh [q32texbench arguments: one run of them, not pinned]
#   Q32_BENCH_CPU=N  the core to pin to (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake --preset native -DQ32_BENCH=ON >/dev/null
cmake --build --preset native --target q32texbench q32tex
out=build/native/bench
mkdir -p "$out"
pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "${Q32_BENCH_CPU:-1}")
fi
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average before: $(load)"
bench=(build/native/bin/q32texbench --benchmark_format=json --benchmark_repetitions=5
       --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2)
if [ $# -gt 0 ]; then
  # A run of the caller's choosing, not pinned.
  "${bench[@]}" "$@" >"$out/tool.json"
  echo '{"benchmarks": []}' >"$out/tool-render.json"
  echo '{"benchmarks": []}' >"$out/tool-threads.json"
else
  "${pin[@]}" "${bench[@]}" --benchmark_filter='Render' >"$out/tool-render.json"
  "${bench[@]}" --benchmark_filter='ToolThreads|ToolSurface' >"$out/tool-threads.json"
  "${pin[@]}" "${bench[@]}" --benchmark_filter='-Render|ToolThreads|ToolSurface' >"$out/tool.json"
fi

python3 - "$out/tool-render.json" "$out/tool-threads.json" "$out/tool.json" <<'PY'
import json, sys
benchmarks = [b for f in sys.argv[1:] for b in json.load(open(f))["benchmarks"]]
best = {}
for b in benchmarks:
    if b.get("run_type") == "aggregate" or b.get("error_occurred"):
        continue
    name = b["run_name"].removesuffix("/real_time")
    # The least time of the repetitions: the least disturbed on a shared machine.
    if name not in best or b["real_time"] < best[name]["real_time"]:
        best[name] = b
ms = lambda b: b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
print("| record, 4096² | library render | fresh blocks | q32tex render to PNG | ratio | to fresh | target |")
print("|---|---|---|---|---|---|---|")
for record, target in (("Default", 2.0), ("Turbulence8", None)):
    lib, tool = best.get("LibraryRender/" + record), best.get("ToolRender/" + record)
    fresh = best.get("LibraryRenderFresh/" + record)
    if lib and tool and fresh:
        r = ms(tool) / ms(lib)
        goal = f"≤ {target} {'met' if r <= target else 'missed'}" if target else ""
        print(f"| {record} | {ms(lib):.1f} ms | {ms(fresh):.1f} ms | {ms(tool):.1f} ms | {r:.2f} | {ms(tool) / ms(fresh):.2f} | {goal} |")
print()
print("| q32tex render, full tile 4096², whole process | time | ratio | target |")
print("|---|---|---|---|")
one, eight = best.get("ToolThreads/threads:1"), best.get("ToolThreads/threads:8")
if one and eight:
    r = ms(one) / ms(eight)
    print(f"| --threads 1 | {ms(one):.1f} ms | | |")
    print(f"| --threads 8 | {ms(eight):.1f} ms | {r:.2f} x faster | ≥ 4 {'met' if r >= 4 else 'missed'} |")
alone, all3 = best.get("ToolSurface/layers:0"), best.get("ToolSurface/layers:1")
if alone and all3:
    r = ms(all3) / ms(alone)
    print(f"| -o alone | {ms(alone):.1f} ms | | |")
    print(f"| -o, --height, --normal | {ms(all3):.1f} ms | {r:.2f} x | |")
print()
print("| encoder | record | filter | level | threads | time | size |")
print("|---|---|---|---|---|---|---|")
names = {0: "NONE", 1: "SUB", 4: "PAETH", 5: "chosen"}
def order(name):
    parts = name.split("/")
    args = [int(p.split(":")[1]) for p in parts[2:]]
    return (parts[1], parts[0] != "LibpngEncode", args[3:] if args else [], args[2:3], args[:2])
encoders = [kv for kv in best.items() if kv[0].startswith(("LibpngEncode/", "Encode/"))]
for name, b in sorted(encoders, key=lambda kv: order(kv[0])):
    if name.startswith("LibpngEncode/"):
        print(f"| libpng defaults | {name.split('/')[1]} | adaptive | 6 | 1 | {ms(b):.1f} ms | {b['size'] / 1e6:.3f} MB |")
    elif name.startswith("Encode/"):
        parts = dict(p.split(":") for p in name.split("/")[2:])
        threads = parts["threads"] if parts["threads"] != "0" else "all"
        hint = " (periods once)" if parts.get("repeat") == "1" else ""
        print(f"| q32tex | {name.split('/')[1]} | {names[int(parts['filter'])]} | {parts['level']} | {threads}{hint} | {ms(b):.1f} ms | {b['size'] / 1e6:.3f} MB |")
print()
print("The encoder's bands of 1 MiB, one thread (zlib primed and sync-flushed, libdeflate whole and opened):")
print()
print("| record | library | level | time | size |")
print("|---|---|---|---|---|")
bands = [(n.split("/"), b) for n, b in best.items() if n.startswith("Bands/")]
for parts, b in sorted(bands, key=lambda x: (x[0][1], x[0][2] != "zlib", int(x[0][3].split(":")[1]))):
    print(f"| {parts[1]} | {parts[2]} | {parts[3].split(':')[1]} | {ms(b):.1f} ms | {b['size'] / 1e6:.3f} MB |")
PY
echo "load average after: $(load)"
