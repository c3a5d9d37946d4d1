"""Reads and writes the image files of the package tests: 8-bit grey and
RGB PNG (non-interlaced, as q32tex writes them) and binary PPM.  Run as a
script, it compares the pixels of two files:  images.py same A B"""

import struct
import sys
import zlib

import numpy

_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunks(data):
    at = len(_SIGNATURE)
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def read_png(path):
    """(height, width, 3) for RGB, (height, width, 4) for RGBA, (height, width)
    for grey; uint8."""
    data = open(path, "rb").read()
    if not data.startswith(_SIGNATURE):
        raise ValueError("%s: not a PNG file" % path)
    idat = b""
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or colour not in (0, 2, 6) or interlace:
        raise ValueError("%s: only 8-bit grey, RGB or RGBA, not interlaced" % path)
    channels = {0: 1, 2: 3, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = numpy.zeros((height, stride), numpy.int32)
    prior = numpy.zeros(stride, numpy.int32)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], numpy.frombuffer(line[1:], numpy.uint8).astype(numpy.int32)
        if kind == 2:
            row = (row + prior) & 255
        elif kind in (1, 3, 4):
            out = row.copy()
            for x in range(stride):
                a = out[x - channels] if x >= channels else 0
                c = prior[x - channels] if x >= channels else 0
                base = a if kind == 1 else (a + prior[x]) // 2 if kind == 3 else _paeth(a, prior[x], c)
                out[x] = (out[x] + base) & 255
            row = out
        elif kind != 0:
            raise ValueError("%s: filter %d" % (path, kind))
        rows[y] = row
        prior = row
    image = rows.astype(numpy.uint8)
    return image.reshape(height, width, channels) if channels > 1 else image


def write_png(path, grey):
    """Writes a (height, width) uint8 array as an 8-bit grey PNG."""
    height, width = grey.shape
    raw = b"".join(b"\x00" + grey[y].tobytes() for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_ppm(path):
    """(height, width, 3) uint8 of a binary PPM with maxval 255."""
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("%s: not a binary PPM of maxval 255" % path)
    width, height = int(fields[1]), int(fields[2])
    pixels = numpy.frombuffer(data[at + 1:at + 1 + width * height * 3], numpy.uint8)
    return pixels.reshape(height, width, 3)


def read(path):
    return read_png(path) if path.endswith(".png") else read_ppm(path)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "same":
        sys.exit("usage: images.py same A B")
    a, b = read(sys.argv[2]), read(sys.argv[3])
    if a.shape != b.shape:
        sys.exit("%s is %s, %s is %s" % (sys.argv[2], a.shape, sys.argv[3], b.shape))
    differ = numpy.argwhere(a != b)
    if len(differ):
        sys.exit("%s and %s differ in %d bytes, first at %s"
                 % (sys.argv[2], sys.argv[3], len(differ), tuple(differ[0])))
    print("same pixels: %s, %s (%s)" % (sys.argv[2], sys.argv[3], "x".join(map(str, a.shape))))
