#!/usr/bin/env python3
"""Ratio table (ours / peer) from one q32bench JSON run and q32peak lines.

    bench_ratios.py BENCH.json [PEAK.jsonl]
"""
import json
import sys

MIB = 1 << 20

# (ours, peer, what is compared, target ratio or None)
NOISE_PAIRS = [
    ("Ours/LatticeNoise", "Peer/LibnoisePerlin/1", "ns / sample", None),
    ("Ours/TurbulenceSum/1", "Peer/LibnoisePerlin/1", "ns / octave sample", None),
    ("Ours/TurbulenceSum/8", "Peer/LibnoisePerlin/8", "ns / octave sample", 1 / 3),
    ("Ours/DiffNoiseSum/8", "Peer/LibnoisePerlin/8", "ns / octave sample", None),
    ("Ours/LatticeNoiseRow", "Peer/LibnoisePerlin/1", "ns / sample", None),
    ("Ours/TurbulenceSumRow/8", "Peer/LibnoisePerlin/8", "ns / octave sample", 1 / 3),
    ("Ours/DiffNoiseSumRow/8", "Peer/LibnoisePerlin/8", "ns / octave sample", None),
]
RENDER_TARGETS = {"Default/4096": ("MemcpyFresh", 3.0)}
RECOLOUR_TARGETS = {"Recolour/4096": ("MemcpyTouched", 2.0)}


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
    if v >= 1e6:
        return f"{v / 1e6:.2f} ms"
    if v >= 1e3:
        return f"{v / 1e3:.1f} us"
    return f"{v:.2f} ns"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    context, runs = load(sys.argv[1])
    rows = []  # (ours name, ours value, peer name, peer value, ratio, target)

    def add(ours, peer, get, target=None, unit=""):
        a, b = runs.get(ours), runs.get(peer)
        if a is None or b is None:
            rows.append((ours, fmt_ns(get(a)) if a else "missing", peer,
                         fmt_ns(get(b)) if b else "missing", "", ""))
            return
        va, vb = get(a), get(b)
        r = va / vb
        t = ""
        if target is not None:
            t = f"<= {target:.3g} " + ("met" if r <= target else "NOT met")
        rows.append((ours, unit + fmt_ns(va), peer, fmt_ns(vb), f"{r:.3f}", t))

    for ours, peer, what, target in NOISE_PAIRS:
        add(ours, peer, ns_per_item, target, "")
    for name in sorted({r.split("/", 2)[2] for r in runs if r.startswith("Ours/Render/")}):
        fresh_target = RENDER_TARGETS.get(name, (None, None))
        for peer in ("MemcpyFresh", "MemcpyTouched"):
            target = fresh_target[1] if fresh_target[0] == peer else None
            add("Ours/Render/" + name, f"Peer/{peer}/{name}", ns, target)
    for name, (peer, target) in RECOLOUR_TARGETS.items():
        add("Ours/" + name, f"Peer/{peer}/{name}", ns, target)

    peaks = []
    if len(sys.argv) == 3:
        with open(sys.argv[2]) as f:
            peaks = [json.loads(line) for line in f if line.strip()]

    cpu = context.get("mhz_per_cpu")
    print(f"q32bench, one run ({context.get('date', '?')}, {context.get('num_cpus', '?')} cpus"
          + (f" at {cpu} MHz" if cpu else "") + ", one thread)")
    print()
    head = ("ours", "time", "peer", "time", "ours/peer", "target")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = "| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |"
    print(line)
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |")
    print()
    print("Noise rows are per sample (one LatticeNoise call, one libnoise GetValue) or per")
    print("octave sample; render rows are whole calls against a memcpy of the same output bytes.")

    if peaks:
        print()
        print("| render (no index image) | output | peak growth | peak / output | limit 2.1 x output + 2 MiB |")
        print("|---|---|---|---|---|")
        for p in peaks:
            out, peak = p["output_bytes"], p["peak_bytes"]
            limit = 2.1 * out + 2 * MIB
            print(f"| {p['name']} | {out / MIB:.2f} MiB | {peak / MIB:.2f} MiB | {peak / out:.3f} | "
                  f"{limit / MIB:.2f} MiB {'met' if peak <= limit else 'NOT met'} |")

    other = [n for n in runs if n.startswith(("Ours/BackgroundPattern", "Ours/Get256ColorTable"))]
    if other:
        print()
        print("No peer: " + ", ".join(
            f"{n.split('/', 1)[1]} {fmt_ns(ns_per_item(runs[n]))}" for n in other if runs[n]))


if __name__ == "__main__":
    main()
