#!/usr/bin/env bash
# Benchmarks of q32tex's own work: whole `q32tex render` processes of 4096²
# PNGs against the library's render alone of the same record (in one run, the
# two interleaved), and the PNG encoder by filter, level and threads with the
# file sizes.  Prints the tables of docs/performance.md (the tool's own work).
#   scripts/bench-tool.sh [extra q32texbench arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake --preset native -DQ32_BENCH=ON >/dev/null
cmake --build --preset native --target q32texbench q32tex
out=build/native/bench
mkdir -p "$out"
build/native/bin/q32texbench --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 "$@" >"$out/tool.json"

python3 - "$out/tool.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
best = {}
for b in doc["benchmarks"]:
    if b.get("run_type") == "aggregate" or b.get("error_occurred"):
        continue
    name = b["run_name"].removesuffix("/real_time")
    # The least time of the repetitions: the least disturbed on a shared machine.
    if name not in best or b["real_time"] < best[name]["real_time"]:
        best[name] = b
ms = lambda b: b["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
print("| record, 4096² | library render | q32tex render to PNG | ratio | target |")
print("|---|---|---|---|---|")
for record, target in (("Default", 2.5), ("Turbulence8", 1.3)):
    lib, tool = best.get("LibraryRender/" + record), best.get("ToolRender/" + record)
    if lib and tool:
        r = ms(tool) / ms(lib)
        print(f"| {record} | {ms(lib):.1f} ms | {ms(tool):.1f} ms | {r:.2f} | ≤ {target} {'met' if r <= target else 'missed'} |")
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
for name, b in sorted(best.items(), key=lambda kv: order(kv[0])):
    if not name.startswith(("LibpngEncode/", "Encode/")):
        continue
    if name.startswith("LibpngEncode/"):
        print(f"| libpng defaults | {name.split('/')[1]} | adaptive | 6 | 1 | {ms(b):.1f} ms | {b['size'] / 1e6:.3f} MB |")
    elif name.startswith("Encode/"):
        parts = dict(p.split(":") for p in name.split("/")[2:])
        threads = parts["threads"] if parts["threads"] != "0" else "all"
        hint = " (tiles once)" if parts.get("repeat") == "1" else ""
        print(f"| q32tex | {name.split('/')[1]} | {names[int(parts['filter'])]} | {parts['level']} | {threads}{hint} | {ms(b):.1f} ms | {b['size'] / 1e6:.3f} MB |")
PY
