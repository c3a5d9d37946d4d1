"""ctypes declarations of the library, the host stand-ins and the package's
own library (libq32txtur-py, q32py.h), and the objects that own what they
make."""

import ctypes
import os

try:
    from . import _install
except ImportError:  # the source tree's package: no libraries of its own
    _install = None

#: Error codes of the library (q32txtur.h, q32ext.h).
NO_MEMORY = 1001
CANCELLED = 5200
TOO_LARGE = 6003

_HERE = os.path.dirname(os.path.abspath(__file__))
#: Where the presets and the version are: as installed, or in the source tree.
PRESETS = _install.PRESETS if _install else os.path.join("..", "..", "tools", "presets")
VERSION = _install.VERSION if _install else "source"


class Error(Exception):
    """A render or a call of the library failed, or a record renders
    nothing.  code: the library's error code (NO_MEMORY, CANCELLED, the codes
    of q32ext.h), or 0 when it gave none."""

    def __init__(self, message: str, code: int = 0) -> None:
        super().__init__(message if not code else "%s (error %d)" % (message, code))
        self.code = code


class ColorEntry(ctypes.Structure):
    _fields_ = [("level", ctypes.c_int32), ("r", ctypes.c_uint8), ("g", ctypes.c_uint8),
                ("b", ctypes.c_uint8), ("spare", ctypes.c_uint8)]


class Param(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("option", ctypes.c_char_p),
                ("label", ctypes.c_char_p), ("meaning", ctypes.c_char_p),
                ("min", ctypes.c_int32), ("max", ctypes.c_int32),
                ("defaultValue", ctypes.c_int32)]


class PresetInfo(ctypes.Structure):
    _fields_ = [("fields", ctypes.c_int32 * 14), ("palette", ctypes.c_int32),
                ("keysPalette", ctypes.c_int32), ("seed", ctypes.c_int64),
                ("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("keyCount", ctypes.c_int32)]


class Tiling(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int64), ("height", ctypes.c_int64), ("tiles", ctypes.c_int32),
                ("seamlessWidth", ctypes.c_int32), ("seamlessHeight", ctypes.c_int32)]


class Seamless(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("maxRandom", ctypes.c_int32), ("tileWidth", ctypes.c_int64),
                ("tileHeight", ctypes.c_int64), ("across", ctypes.c_int64),
                ("down", ctypes.c_int64), ("unique", ctypes.c_int32)]


class NormalRequest(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("heights", ctypes.c_void_p),
                ("heightStride", ctypes.c_ssize_t), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32), ("x", ctypes.c_int32), ("y", ctypes.c_int32),
                ("w", ctypes.c_int32), ("h", ctypes.c_int32), ("strength", ctypes.c_float),
                ("flags", ctypes.c_uint32), ("rgb", ctypes.c_void_p),
                ("rgbStride", ctypes.c_ssize_t), ("rgb16", ctypes.c_void_p),
                ("rgb16Stride", ctypes.c_ssize_t), ("error", ctypes.c_int32)]


class Limits(ctypes.Structure):
    _fields_ = [("noiseCount", ctypes.c_int32), ("patternCount", ctypes.c_int32),
                ("paletteCount", ctypes.c_int32), ("maxSide", ctypes.c_int32),
                ("maxSeed", ctypes.c_int64)]


PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p)


class RenderRequest(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("data", ctypes.c_void_p),
                ("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("seed", ctypes.c_uint32), ("mask", ctypes.c_void_p),
                ("maskFill", ctypes.c_int32), ("rgb", ctypes.c_void_p),
                ("index", ctypes.c_void_p), ("heights", ctypes.c_void_p),
                ("colorTableOut", ctypes.c_void_p), ("threads", ctypes.c_int32),
                ("progress", PROGRESS), ("user", ctypes.c_void_p),
                ("pollMilliseconds", ctypes.c_int32), ("error", ctypes.c_int32)]


class RectRequest(ctypes.Structure):
    # Q32RectRequest of q32ext.h.
    _fields_ = [("size", ctypes.c_uint32), ("data", ctypes.c_void_p),
                ("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("x", ctypes.c_int32), ("y", ctypes.c_int32),
                ("w", ctypes.c_int32), ("h", ctypes.c_int32), ("seed", ctypes.c_uint32),
                ("mask", ctypes.c_void_p), ("maskStride", ctypes.c_ssize_t),
                ("rgb", ctypes.c_void_p), ("rgbStride", ctypes.c_ssize_t),
                ("index", ctypes.c_void_p), ("indexStride", ctypes.c_ssize_t),
                ("heights", ctypes.c_void_p), ("heightStride", ctypes.c_ssize_t),
                ("colorTableOut", ctypes.c_void_p), ("hook", ctypes.c_void_p),
                ("error", ctypes.c_int32)]


class RecolourRequest(ctypes.Structure):
    _fields_ = [("dest", ctypes.c_uint32), ("source", ctypes.c_uint32), ("mode", ctypes.c_int32),
                ("choice", ctypes.c_size_t)]


def _library_folder():
    """The folder of libq32txtur: Q32TXTUR_LIBDIR, the package's own folder
    (pip), or the prefix's library folder (cmake --install)."""
    folder = os.environ.get("Q32TXTUR_LIBDIR")
    if folder:
        return folder
    if os.path.exists(os.path.join(_HERE, "libq32txtur.so.0")):
        return _HERE
    if _install is None:
        raise ImportError("q32txtur: this is the package of the source tree, without its "
                          "libraries; install it (python3 -m pip install --no-build-isolation "
                          "./python) or set Q32TXTUR_LIBDIR to a build's bin folder")
    return os.path.normpath(os.path.join(_HERE, _install.LIBDIR))


def _load(folder, name):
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


_STATUS_ERRORS = {1: OSError, 2: ValueError, 3: MemoryError, 4: Error}


_FORCE_HINT = " (--force passes it on)"


def _message(buffer):
    text = buffer.value.decode("utf-8", "replace")
    return text[:-len(_FORCE_HINT)] if text.endswith(_FORCE_HINT) else text


class _Library:
    """The calls, declared once."""

    def __init__(self):
        i32, u32, p, vp, cp = (ctypes.c_int32, ctypes.c_uint32, ctypes.POINTER, ctypes.c_void_p,
                               ctypes.c_char_p)
        sz = ctypes.c_size_t
        folder = _library_folder()
        # Loading the texture library first loads its neighbours from its own folder.
        tex = _load(folder, "q32txtur")
        base = _load(folder, "q32txtur-hostbase")
        heap = _load(folder, "q32txtur-globalmem")
        py = _load(_HERE if os.path.exists(os.path.join(_HERE, "libq32txtur-py.so.0"))
                   else folder, "q32txtur-py")
        self.TextureDataFree = _declare(tex, "q32TextureDataFree", i32, vp)
        self.GetPredefined256ColorTable = _declare(
            tex, "q32GetPredefined256ColorTable", i32, i32, i32, p(i32), p(p(ColorEntry)), vp)
        self.ReGenerateTexture = _declare(tex, "q32ReGenerateTexture", i32, RecolourRequest)
        self.RenderRect = _declare(tex, "q32RenderRect", i32, p(RectRequest))
        self.NormalMap = _declare(tex, "q32NormalMap", i32, p(NormalRequest))
        self.ErrorText = _declare(tex, "q32ErrorText", cp, i32)
        self.Alloc = _declare(base, "buf32Alloc", i32, p(u32), i32, i32, i32, i32, i32)
        self.Free = _declare(base, "buf32Free", i32, u32)
        self.GetMem = _declare(base, "buf32GetMem", i32, u32, i32, i32, i32, i32, vp)
        self.MergeMem = _declare(base, "buf32MergeMem", i32, u32, i32, i32, vp, i32, i32)
        self.GlobalFree = _declare(heap, "GlobalFree", vp, vp)
        self.GlobalHandle = _declare(heap, "GlobalHandle", vp, vp)

        self.PresetNew = _declare(py, "q32pyPresetNew", vp)
        self.PresetFree = _declare(py, "q32pyPresetFree", None, vp)
        self.PresetRead = _declare(py, "q32pyPresetRead", i32, vp, cp, i32, cp, sz)
        self.PresetSet = _declare(py, "q32pyPresetSet", i32, vp, cp, cp, i32, cp, cp, sz)
        self.PresetGet = _declare(py, "q32pyPresetGet", None, vp, p(PresetInfo))
        self.PresetKeys = _declare(py, "q32pyPresetKeys", i32, vp, p(ColorEntry), i32)
        self.PresetRenderFields = _declare(py, "q32pyPresetRenderFields", i32, vp,
                                           p(ctypes.c_int32 * 14), cp, sz)
        self.PresetRecord = _declare(py, "q32pyPresetRecord", i32, vp, p(vp), cp, sz)
        self.WhyNothing = _declare(py, "q32pyWhyNothing", i32, vp, cp, sz)
        self.Tiling = _declare(py, "q32pyTiling", None, vp, p(Tiling), cp, sz)
        self.Seamless = _declare(py, "q32pySeamless", i32, vp, i32, i32, i32, p(Seamless), cp,
                                 sz)
        self.Flatness = _declare(py, "q32pyFlatness", i32, vp, cp, sz, cp, sz)
        self.ParseSize = _declare(py, "q32pyParseSize", i32, cp, p(i32), p(i32), cp, sz)
        self.Param = _declare(py, "q32pyParam", i32, i32, p(Param))
        self.Name = _declare(py, "q32pyName", cp, i32, i32)
        self.Limits = _declare(py, "q32pyLimits", None, p(Limits))
        self.Render = _declare(py, "q32pyRender", i32, p(RenderRequest))
        self.Cores = _declare(py, "q32pyCores", i32)

    def check(self, status, buffer):
        """Raises the exception of a status of q32py.h, with its message."""
        if status:
            raise _STATUS_ERRORS.get(status, Error)(_message(buffer))

    def error_text(self, code):
        return self.ErrorText(code).decode("utf-8", "replace")

    def free_block(self, address):
        if address:
            self.GlobalFree(self.GlobalHandle(address))

    def size(self, text, what):
        """(width, height) of q32tex's WxH; ValueError names what."""
        w, h, buffer = ctypes.c_int32(), ctypes.c_int32(), ctypes.create_string_buffer(512)
        if self.ParseSize(text.encode(), ctypes.byref(w), ctypes.byref(h), buffer, 512):
            raise ValueError("%s: %s" % (what, _message(buffer)))
        return w.value, h.value

    def image(self, bits, width, height):
        handle = ctypes.c_uint32(0)
        if not self.Alloc(ctypes.byref(handle), bits, width, height, 0, 0):
            raise Error("no memory for a %d x %d image" % (width, height), NO_MEMORY)
        return handle

    def recolour(self, index, out, mode, choice):
        """q32ReGenerateTexture of index (uint8, contiguous) into out (h, w, 3)."""
        height, width = index.shape
        handles = []
        try:
            source = self.image(8, width, height)
            handles.append(source)
            self.MergeMem(source, 0, 0, index.ctypes.data, width, height)
            dest = self.image(24, width, height)
            handles.append(dest)
            request = RecolourRequest(dest=dest.value, source=source.value, mode=mode,
                                      choice=choice)
            if not self.ReGenerateTexture(request):
                raise Error("the library could not recolour the image")
            self.GetMem(dest, 0, 0, width, height, out.ctypes.data)
        finally:
            for h in handles:
                self.Free(h)


lib = _Library()


class Preset:
    """A preset of libq32txtur-py: the defaults, then what is read or set."""

    def __init__(self) -> None:
        self._p = lib.PresetNew()
        if not self._p:
            raise MemoryError("no memory for a preset")

    def __del__(self):
        if getattr(self, "_p", None):
            lib.PresetFree(self._p)
            self._p = None

    def read(self, path, force):
        self._call(lambda p, f, b: lib.PresetRead(p, os.fsencode(path), f, b, 1024), force)

    def set(self, name, text, force, what):
        value = text.encode("utf-8", "surrogateescape")
        self._call(lambda p, f, b: lib.PresetSet(p, name.encode(), value, f, what.encode(), b,
                                                 1024), force)

    def _call(self, call, force):
        """A call of q32py.h on this preset; a value that force would let
        through says so in its ValueError."""
        buffer = ctypes.create_string_buffer(1024)
        status = call(self._p, int(force), buffer)
        if status == 2 and not force:
            scratch = Preset()
            if call(scratch._p, 1, ctypes.create_string_buffer(1024)) == 0:
                raise ValueError(_message(buffer) + " (force=True passes it on)")
        lib.check(status, buffer)

    def info(self):
        info = PresetInfo()
        lib.PresetGet(self._p, ctypes.byref(info))
        return info

    def keys(self):
        count = self.info().keyCount
        array = (ColorEntry * max(count, 1))()
        lib.PresetKeys(self._p, array, count)
        return [(k.level, k.r, k.g, k.b) for k in array[:count]]

    def render_fields(self):
        words, buffer = (ctypes.c_int32 * 14)(), ctypes.create_string_buffer(1024)
        lib.check(lib.PresetRenderFields(self._p, ctypes.byref(words), buffer, 1024), buffer)
        return list(words)

    def record(self):
        """A library record of the preset as q32tex renders it."""
        slot, buffer = ctypes.c_void_p(), ctypes.create_string_buffer(1024)
        lib.check(lib.PresetRecord(self._p, ctypes.byref(slot), buffer, 1024), buffer)
        return Record(slot.value)

    def why_nothing(self):
        """q32tex's reason why the record renders nothing, or None."""
        buffer = ctypes.create_string_buffer(1024)
        status = lib.WhyNothing(self._p, buffer, 1024)
        if status == 4:
            return _message(buffer)
        lib.check(status, buffer)
        return None

    def tiling(self):
        tiling, buffer = Tiling(), ctypes.create_string_buffer(1024)
        lib.Tiling(self._p, ctypes.byref(tiling), buffer, 1024)
        return tiling, _message(buffer)

    def seamless(self, size, repeat):
        """The seamless image of the record as q32tex render --seamless picks
        it (at size, or at the size picked when None): a Seamless and the
        note why a pattern keeps its tile ("" when none)."""
        choice, buffer = Seamless(), ctypes.create_string_buffer(1024)
        status = lib.Seamless(self._p, size[0] if size else 0, size[1] if size else 0,
                              int(bool(repeat)), ctypes.byref(choice), buffer, 1024)
        if status:
            raise ValueError("seamless: " + _message(buffer))
        return choice, _message(buffer)

    def flatness(self):
        """(kind, reason, option): 0 noise shows, 1 stripes, 2 no noise, 3 one
        colour, with q32tex's reason and the option that changes it."""
        reason, option = ctypes.create_string_buffer(512), ctypes.create_string_buffer(128)
        kind = lib.Flatness(self._p, reason, 512, option, 128)
        return kind, _message(reason), _message(option)


class Record:
    """A TextureData the library made, freed with the object."""

    def __init__(self, address):
        self.address = address

    def __del__(self):
        if self.address:
            lib.TextureDataFree(self.address)
            self.address = None
