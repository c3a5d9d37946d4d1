"""Python's render against the library's own: q32txtur.render(size) beside
q32GenerateTexture (mode 2, the destination allocated by the library and
freed after each render) of the same record, both on one core, and
render() on every core.  Prints the median of each and the ratios.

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
    record = native.Preset().record()  # a new record: the default texture
    cores = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {args.cpu})
    lib_s, py_s = medians(args.runs, library_render(record, side),
                          lambda: q32txtur.render((side, side), threads=1))
    os.sched_setaffinity(0, cores)
    all_s, = medians(args.runs, lambda: q32txtur.render((side, side)))
    print("Default %dx%d, median of %d runs" % (side, side, args.runs))
    print("  q32GenerateTexture, one core     %8.1f ms" % (lib_s * 1e3))
    print("  q32txtur.render, one core        %8.1f ms  %.2f x the library's" %
          (py_s * 1e3, py_s / lib_s))
    print("  q32txtur.render, %2d threads      %8.1f ms  %.2f x the library's" %
          (len(cores), all_s * 1e3, all_s / lib_s))


if __name__ == "__main__":
    main()
