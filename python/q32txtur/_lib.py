"""ctypes declarations of the exports and the host stand-ins, and the calls
that own their images and records."""

import ctypes
import os

import numpy

from . import _install, _tables

#: Error codes that the library hands to the host's error service.
NO_MEMORY = 1001
CANCELLED = 5200


class Error(Exception):
    """A call of the library failed.  code: the library's error code
    (NO_MEMORY, CANCELLED), or 0 when it gave none; words: the six words
    it handed to the error service, or None."""

    def __init__(self, message, code=0, words=None):
        super().__init__(message if not code else "%s (error %d)" % (message, code))
        self.code = code
        self.words = words


class ColorEntry(ctypes.Structure):
    _fields_ = [("level", ctypes.c_int32), ("r", ctypes.c_uint8), ("g", ctypes.c_uint8),
                ("b", ctypes.c_uint8), ("spare", ctypes.c_uint8)]


class TextureData(ctypes.Structure):
    # The parameter words in record order, then the colour keys.
    _fields_ = [(row[0], ctypes.c_int32) for row in _tables.FIELDS] + [
        ("colorCount", ctypes.c_int32), ("colors", ctypes.POINTER(ColorEntry))]


BufferHandle = ctypes.c_uint32


class GenerateRequest(ctypes.Structure):
    _fields_ = [("mode", ctypes.c_int32), ("owner", ctypes.c_void_p),
                ("data", ctypes.POINTER(TextureData)),
                ("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("mask", BufferHandle), ("dest", ctypes.POINTER(BufferHandle)),
                ("index", ctypes.POINTER(BufferHandle)),
                ("colorTableOut", ctypes.POINTER(ctypes.c_uint8)),
                ("hook", ctypes.c_void_p)]


class RecolourRequest(ctypes.Structure):
    _fields_ = [("dest", BufferHandle), ("source", BufferHandle), ("mode", ctypes.c_int32),
                ("choice", ctypes.c_size_t)]


def _load(name):
    folder = os.environ.get("Q32TXTUR_LIBDIR") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), _install.LIBDIR)
    path = os.path.join(folder, "lib%s.so.0" % name)
    try:
        return ctypes.CDLL(path)
    except OSError as e:
        raise ImportError("q32txtur: cannot load %s (%s)" % (path, e)) from None


def _declare(library, name, result, *arguments):
    f = getattr(library, name)
    f.restype = result
    f.argtypes = arguments
    return f


class _Library:
    def __init__(self):
        i32, p = ctypes.c_int32, ctypes.POINTER
        # Loading the texture library first loads its neighbours from its own folder.
        tex = _load("q32txtur")
        base = _load("q32txtur-hostbase")
        comm = _load("q32txtur-hostcomm")
        heap = _load("q32txtur-globalmem")
        self.TextureDataAlloc = _declare(tex, "q32TextureDataAlloc", i32,
                                         p(p(TextureData)), i32, i32)
        self.TextureDataFree = _declare(tex, "q32TextureDataFree", i32, p(TextureData))
        self.TextureSetColorEntry = _declare(tex, "q32TextureSetColorEntry", i32,
                                             p(TextureData), i32, p(ColorEntry))
        self.GetPredefined256ColorTable = _declare(
            tex, "q32GetPredefined256ColorTable", i32, i32, i32, p(i32), p(p(ColorEntry)),
            p(ctypes.c_uint8))
        self.GenerateTexture = _declare(tex, "q32GenerateTexture", i32, GenerateRequest)
        self.ReGenerateTexture = _declare(tex, "q32ReGenerateTexture", i32, RecolourRequest)
        self.Alloc = _declare(base, "buf32Alloc", i32, p(BufferHandle), i32, i32, i32, i32, i32)
        self.Free = _declare(base, "buf32Free", i32, BufferHandle)
        self.GetMem = _declare(base, "buf32GetMem", i32, BufferHandle, i32, i32, i32, i32,
                               ctypes.c_void_p)
        self.MergeMem = _declare(base, "buf32MergeMem", i32, BufferHandle, i32, i32,
                                 ctypes.c_void_p, i32, i32)
        self.GetLastErrInfo = _declare(comm, "c32GetLastDLLErrInfo", i32, p(i32))
        self.ClearErrInfo = _declare(comm, "c32ClearDLLErrInfo", None)
        self.GlobalFree = _declare(heap, "GlobalFree", ctypes.c_void_p, ctypes.c_void_p)
        self.GlobalHandle = _declare(heap, "GlobalHandle", ctypes.c_void_p, ctypes.c_void_p)

    def free_block(self, address):
        if address:
            self.GlobalFree(self.GlobalHandle(address))

    # ---- records ----

    def Record(self):
        return _Record(self)

    def palette_keys(self, n):
        """The keys of predefined palette n, as (count, ColorEntry array)."""
        count = ctypes.c_int32(0)
        slot = ctypes.POINTER(ColorEntry)()
        ok = self.GetPredefined256ColorTable(n, 0, ctypes.byref(count), ctypes.byref(slot), None)
        try:
            if not ok or not slot:
                raise Error("there is no palette %d (1 ... 53)" % n if not ok
                            else "no memory for the keys of palette %d" % n)
            array = (ColorEntry * max(count.value, 1))()
            ctypes.memmove(array, slot, ctypes.sizeof(ColorEntry) * count.value)
            return count.value, array
        finally:
            self.free_block(ctypes.cast(slot, ctypes.c_void_p).value)

    def palette_table(self, n, hue):
        table = numpy.zeros((256, 3), numpy.uint8)
        if not self.GetPredefined256ColorTable(n, hue, None, None, _bytes(table)):
            raise Error("there is no palette %d (1 ... 53)" % n)
        return table

    # ---- images ----

    def image(self, bits, width, height):
        handle = BufferHandle(0)
        if not self.Alloc(ctypes.byref(handle), bits, width, height, 0, 0):
            raise Error("no memory for a %d x %d image" % (width, height), NO_MEMORY)
        return handle

    def read(self, handle, width, height, channels):
        shape = (height, width, channels) if channels > 1 else (height, width)
        out = numpy.empty(shape, numpy.uint8)
        self.GetMem(handle, 0, 0, width, height, out.ctypes.data)
        return out

    def failure(self, what):
        words = (ctypes.c_int32 * 6)()
        if self.GetLastErrInfo(words):
            return Error(what + " failed", words[1], tuple(words))
        return Error(what + " rendered nothing (the record has no colour keys "
                     "or fields the library refuses)")

    def generate(self, record, width, height, mask, want_index, want_table):
        handles = []
        try:
            request = GenerateRequest(mode=2, data=record, width=width, height=height)
            dest = BufferHandle(0)
            request.dest = ctypes.pointer(dest)
            if mask is not None:
                m = self.image(8, width, height)
                handles.append(m)
                self.MergeMem(m, 0, 0, mask.ctypes.data, width, height)
                request.mask = m.value
            if want_index:
                index = self.image(8, width, height)
                handles.append(index)
                request.index = ctypes.pointer(index)
            table = numpy.zeros((256, 3), numpy.uint8) if want_table else None
            if table is not None:
                request.colorTableOut = _bytes(table)
            self.ClearErrInfo()
            if not self.GenerateTexture(request):
                raise self.failure("q32GenerateTexture")
            handles.append(dest)
            image = self.read(dest, width, height, 3)
            return (image, self.read(index, width, height, 1) if want_index else None, table)
        finally:
            for h in handles:
                self.Free(h)

    def recolour(self, index, mode, choice, table):
        height, width = index.shape
        handles = []
        try:
            source = self.image(8, width, height)
            handles.append(source)
            self.MergeMem(source, 0, 0, index.ctypes.data, width, height)
            dest = self.image(24, width, height)
            handles.append(dest)
            if table is not None:
                choice = table.ctypes.data
            request = RecolourRequest(dest=dest.value, source=source.value, mode=mode,
                                      choice=choice)
            if not self.ReGenerateTexture(request):
                raise self.failure("q32ReGenerateTexture")
            return self.read(dest, width, height, 3)
        finally:
            for h in handles:
                self.Free(h)


def _bytes(array):
    return array.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8))


class _Record:
    """A record made with q32TextureDataAlloc (default palette)."""

    def __init__(self, library):
        self._lib = library
        self.td = ctypes.POINTER(TextureData)()
        if not library.TextureDataAlloc(ctypes.byref(self.td), 0, 1) or not self.td:
            raise Error("no memory for a record", NO_MEMORY)

    def set_keys(self, count, array):
        if not self._lib.TextureSetColorEntry(self.td, count, array):
            raise Error("q32TextureSetColorEntry refused %d keys" % count)

    def free(self):
        if self.td:
            self._lib.TextureDataFree(self.td)
            self.td = ctypes.POINTER(TextureData)()


lib = _Library()
