"""Python's render against the library's own: q32txtur.render(size) beside
q32GenerateTexture (mode 2, the destination allocated by the library and
freed after each render) of the same record, both on one core, and
render() on every core, for a new record (Default, the emboss path) and the
full-tile turbulence (one tile of 4096 x 4096, 8 octaves).  Prints the
median of each and the ratios.

    python3 bench/python_render.py [--size 4096] [--runs 9] [--cpu N]

Needs the package on the path (an installed one, or PYTHONPATH and
Q32TXTUR_LIBDIR at a build).
"""

import argparse
import ctypes
import os
import statistics
import time

import q32txtur
from q32txtur import _native as native


class GenerateRequest(ctypes.Structure):
    _fields_ = [("mode", ctypes.c_int32), ("owner", ctypes.c_void_p), ("data", ctypes.c_void_p),
                ("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("mask", ctypes.c_uint32), ("dest", ctypes.POINTER(ctypes.c_uint32)),
                ("index", ctypes.c_void_p), ("colorTableOut", ctypes.c_void_p),
                ("hook", ctypes.c_void_p)]


RECORDS = [
    ("Default (a new record: the emboss path)", {}),
    ("Full-tile turbulence (maxRandom 256, 16 x 16 cells, 8 octaves)",
     {"noiseType": 2, "maxRandom": 256, "xSize": 16, "ySize": 16, "hiFreq": 8, "amplitude": 100,
      "backImage": 0}),
]


def library_render(record, side):
    tex = ctypes.CDLL(os.path.join(native._library_folder(), "libq32txtur.so.0"))
    generate = tex.q32GenerateTexture
    generate.argtypes = [GenerateRequest]
    generate.restype = ctypes.c_int32

    def run():
        dest = ctypes.c_uint32(0)
        request = GenerateRequest(mode=2, data=record.address, width=side, height=side,
                                  dest=ctypes.pointer(dest))
        if not generate(request):
            raise RuntimeError("q32GenerateTexture failed")
        native.lib.Free(dest)
    return run


def medians(runs, *calls):
    """Median seconds of each call, the calls taking turns so that a change
    of the machine's load falls on all of them alike."""
    times = [[] for _ in calls]
    for call in calls:  # warm
        call()
    for _ in range(runs):
        for i, call in enumerate(calls):
            start = time.perf_counter()
            call()
            times[i].append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", type=int, default=4096)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--cpu", type=int, default=min(os.sched_getaffinity(0)))
    args = parser.parse_args()
    side = args.size
    cores = os.sched_getaffinity(0)
    print("%dx%d, median of %d runs; one core: cpu %d; load %.1f" %
          (side, side, args.runs, args.cpu, os.getloadavg()[0]))
    for name, fields in RECORDS:
        preset = native.Preset()
        for field, value in fields.items():
            preset.set(field, str(value), False, field)
        record = preset.record()
        os.sched_setaffinity(0, {args.cpu})
        lib_s, py_s = medians(args.runs, library_render(record, side),
                              lambda: q32txtur.render((side, side), threads=1, **fields))
        os.sched_setaffinity(0, cores)
        all_s, = medians(args.runs, lambda: q32txtur.render((side, side), **fields))
        print(name)
        print("  q32GenerateTexture, one core     %8.1f ms" % (lib_s * 1e3))
        print("  q32txtur.render, one core        %8.1f ms  %.2f x the library's" %
              (py_s * 1e3, py_s / lib_s))
        print("  q32txtur.render, %2d threads      %8.1f ms  %.2f x the library's" %
              (len(cores), all_s * 1e3, all_s / lib_s))


if __name__ == "__main__":
    main()
