#!/usr/bin/env python3
"""Ratio tables (ours / peer) from one q32bench JSON run, with the SSE2 run of
the noise rows, q32peak lines and the DLL render timer's lines.

    bench_ratios.py BENCH.json [--sse2 SSE2.json] [--peak PEAK.jsonl]
                    [--threads THREADS.jsonl] [--dll DLL.jsonl]
"""
import argparse
import json

MIB = 1 << 20
PIXELS_512 = 512 * 512
OCTAVES = 8

GRIDS = {"Generic": "generic grid x = c/3, y = r/3, z = 0.37",
         "Tile": "tile grid x = c/2, y = r/2, z = 0.5"}
# (ours, libnoise octaves, target on the generic grid)
NOISE = [
    ("LatticeNoise", 1, None),
    ("TurbulenceSum/8", 8, 0.24),
    ("DiffNoiseSum/8", 8, None),
    ("LatticeNoiseRow", 1, None),
    ("TurbulenceSumRow/8", 8, 0.14),
    ("DiffNoiseSumRow/8", 8, 0.70),
]
# Whole renders of every pixel, per pixel and octave: (case, peer, target)
RENDER_OCTAVES = [
    ("Turbulence100/512", "Peer/Generic/LibnoisePerlin/8", 0.17),
    ("Turbulence100/512", "Peer/GeglNoiseSolid/512", 0.15),
    ("DiffNoise100/512", "Peer/Generic/LibnoisePerlin/8", 0.85),
]
RENDER_TARGETS = {}
# Ten renders in a row from empty caches, per render against a fresh memcpy.
TEN_TARGETS = {"Default/4096": 1.3}
RECOLOUR_TARGETS = {"Recolour/4096": ("MemcpyTouched", 2.0)}
DLL_TARGETS = {"Turbulence100/512": 1.15, "DiffNoise100/512": 1.15, "Turbulence/512": 1.15,
               "DiffNoise/512": 1.15, "Default/512": 1.3, "Emboss2/1024": 1.3}
THREADS_TARGET = 1.05  # threads / processes


def load(path):
    """Best repetition of every benchmark: least time, most items per second.

    The machine is shared; the least time is the one least disturbed."""
    with open(path) as f:
        doc = json.load(f)
    runs = {}
    for b in doc["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b["run_name"].removesuffix("/real_time")
        if b.get("error_occurred"):
            runs.setdefault(name, None)
            continue
        best = runs.get(name)
        if best is None or b["real_time"] < best["real_time"]:
            runs[name] = b
    return doc.get("context", {}), runs


def ns(b):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["real_time"] * scale


def ns_per_item(b):
    return 1e9 / b["items_per_second"]


def fmt_ns(v):
    if v is None:
        return "missing"
    if v >= 1e6:
        return f"{v / 1e6:.2f} ms"
    if v >= 1e3:
        return f"{v / 1e3:.1f} us"
    return f"{v:.2f} ns"


def fmt_ratio(r):
    return "" if r is None else f"{r:.3f}"


def verdict(r, target):
    if target is None or r is None:
        return ""
    return f"<= {target:g} " + ("met" if r <= target else "NOT met")


def table(head, rows):
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |")
    print()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("bench")
    ap.add_argument("--sse2")
    ap.add_argument("--peak")
    ap.add_argument("--threads")
    ap.add_argument("--dll")
    a = ap.parse_args()
    context, runs = load(a.bench)
    sse2 = load(a.sse2)[1] if a.sse2 else {}

    def get(name, f, src=None):
        b = (runs if src is None else src).get(name)
        return f(b) if b else None

    def ratio(x, y):
        return x / y if x is not None and y else None

    cpu = context.get("mhz_per_cpu")
    print(f"q32bench, one run ({context.get('date', '?')}, {context.get('num_cpus', '?')} cpus"
          + (f" at {cpu} MHz" if cpu else "") + ", one thread pinned)")
    print()

    # Noise functions against libnoise's Perlin on the same points.
    rows = []
    for grid in ("Generic", "Tile"):
        for fn, octaves, target in NOISE:
            ours = get(f"Ours/{grid}/{fn}", ns_per_item)
            ours2 = get(f"Ours/{grid}/{fn}", ns_per_item, sse2)
            peer = get(f"Peer/{grid}/LibnoisePerlin/{octaves}", ns_per_item)
            r = ratio(ours, peer)
            rows.append((f"{grid}: {fn}", fmt_ns(ours), fmt_ns(ours2) if sse2 else "",
                         f"Perlin/{octaves}", fmt_ns(peer),
                         fmt_ratio(r), fmt_ratio(ratio(ours2, peer)),
                         verdict(r, target if grid == "Generic" else None)))
    print("Noise, per sample (/1) or per octave sample (/8); " + "; ".join(
        f"{k}: {v}" for k, v in GRIDS.items()))
    print()
    table(("ours", "time", "SSE2", "libnoise", "time", "ours/peer", "SSE2/peer", "target"), rows)

    rows = []
    for case, peer, target in RENDER_OCTAVES:
        t = get("Ours/Render/" + case, ns)
        t2 = get("Ours/Render/" + case, ns, sse2)
        per = t / (PIXELS_512 * OCTAVES) if t else None
        per2 = t2 / (PIXELS_512 * OCTAVES) if t2 else None
        p = get(peer, ns_per_item)
        r = ratio(per, p)
        rows.append((case, fmt_ns(t), fmt_ns(per), fmt_ns(per2) if sse2 else "",
                     peer.removeprefix("Peer/"), fmt_ns(p), fmt_ratio(r),
                     fmt_ratio(ratio(per2, p)), verdict(r, target)))
    print("Whole renders, 512 x 512, amplitude 100, every pixel computed, per pixel and octave")
    print()
    table(("render", "time", "per px-octave", "SSE2", "peer", "per px-octave", "ours/peer",
           "SSE2/peer", "target"), rows)

    rows = []

    def against_memcpy(name, ours, peer, target):
        t, p = get(ours, ns), get(f"Peer/{peer}/{name}", ns)
        r = ratio(t, p)
        rows.append((name, fmt_ns(t), peer, fmt_ns(p), fmt_ratio(r), verdict(r, target)))

    names = sorted({r.split("/", 2)[2] for r in runs if r.startswith("Ours/Render/")})
    for name in names:
        fresh_target = RENDER_TARGETS.get(name, (None, None))
        for peer in ("MemcpyFresh", "MemcpyTouched"):
            target = fresh_target[1] if fresh_target[0] == peer else None
            against_memcpy(name, "Ours/Render/" + name, peer, target)
    for name, target in TEN_TARGETS.items():
        b = runs.get("Ours/TenRenders/" + name)
        t = ns(b) / b["renders"] if b else None
        p = get("Peer/MemcpyFresh/" + name, ns)
        r = ratio(t, p)
        rows.append((f"{name}, 10 in a row, per render", fmt_ns(t), "MemcpyFresh", fmt_ns(p),
                     fmt_ratio(r), verdict(r, target)))
    for name, (peer, target) in RECOLOUR_TARGETS.items():
        against_memcpy(name, "Ours/" + name, peer, target)
    print("Renders and recolouring against a memcpy of the same output bytes")
    print()
    table(("ours", "time", "peer", "time", "ours/peer", "target"), rows)

    if a.peak:
        with open(a.peak) as f:
            peaks = [json.loads(line) for line in f if line.strip()]
        rows = []
        for p in peaks:
            out, peak = p["output_bytes"], p["peak_bytes"]
            second, cached = p.get("second_peak_bytes", -1), p.get("cached_bytes", 0)
            limit = 2.1 * out + 2 * MIB
            met = peak <= limit and second <= limit
            rows.append((p["name"], f"{out / MIB:.2f} MiB", f"{peak / MIB:.2f} MiB",
                         f"{peak / out:.3f}",
                         f"{second / MIB:.2f} MiB" if second >= 0 else "unknown",
                         f"{cached / MIB:.2f} MiB",
                         f"{limit / MIB:.2f} MiB " + ("met" if met else "NOT met")))
        print("Peak memory: growth over one render from empty caches, then over a second one")
        print("from what is resident with the blocks the caches kept from the first")
        print()
        table(("render (no index image)", "output", "peak growth", "peak / output",
               "second render", "kept after", "limit 2.1 x output + 2 MiB"), rows)

    if a.threads:
        with open(a.threads) as f:
            lines = [json.loads(line) for line in f if line.strip()]
        rows = []
        for t in lines:
            r = ratio(t["threads_ms"], t["processes_ms"])
            rows.append((t["n"], t["renders"], f"{t['threads_ms']:.1f} ms",
                         f"{t['processes_ms']:.1f} ms", fmt_ratio(r), verdict(r, THREADS_TARGET)))
        print("Threads of one process against as many processes, each rendering Default 4096²")
        print("(least of 5 rounds, the caches trimmed before each)")
        print()
        table(("n", "renders each", "threads", "processes", "threads / processes", "target"),
              rows)

    if a.dll:
        best = {}
        with open(a.dll) as f:
            for line in f:
                if line.strip():
                    d = json.loads(line)
                    k = (d["run"], d["name"])
                    best[k] = min(best.get(k, d["ns"]), d["ns"])
        names = sorted({n for _, n in best})
        rows = []
        for n in names:
            nat, fresh, dll = (best.get((r, n)) for r in ("native", "native-fresh", "dll"))
            r1, r2 = ratio(dll, nat), ratio(dll, fresh)
            rows.append((n, fmt_ns(nat), fmt_ns(fresh), fmt_ns(dll),
                         fmt_ratio(r1), fmt_ratio(r2),
                         verdict(r1, DLL_TARGETS.get(n))))
        if rows:
            print("The DLL under Wine against the same render timer natively (least of 3 x 7 rounds)")
            print()
            table(("render", "native", "native, fresh pages", "DLL (Wine)", "DLL / native",
                   "DLL / fresh", "target"), rows)

    other = [n for n in runs if n.startswith(("Ours/BackgroundPattern", "Ours/Get256ColorTable"))]
    if other:
        print("No peer: " + ", ".join(
            f"{n.split('/', 1)[1]} {fmt_ns(ns_per_item(runs[n]))}" for n in other if runs[n]))


if __name__ == "__main__":
    main()
