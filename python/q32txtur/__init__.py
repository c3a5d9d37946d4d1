"""Procedural textures of libq32txtur as NumPy arrays, with q32tex's options,
presets and checks.

    import q32txtur
    rgb = q32txtur.render((256, 256), palette="oak", noise="turbulence", amplitude=120)
    rgb.shape, rgb.dtype            # (256, 256, 3), uint8
    marble = q32txtur.render((512, 512), preset="marble")
    tiles = q32txtur.render(preset="clouds", seamless=True)   # one tile, the size q32tex picks
    game = q32txtur.render((1024, 1024), preset="clouds", seamless=True, height=True,
                           normal=True)             # .image, .height, .normal

A record starts with a new record's fields (``DEFAULTS``), then takes the
preset, then the keyword arguments, as q32tex takes --preset and the
options.  Fields go by their names (``xSize``, ``noiseType``) or by q32tex's
option names with '_' for '-' (``x_size``, ``noise``, ``pattern``); noise
types, patterns and palettes also by name (``NOISE_TYPES``, ``PATTERNS``,
``PALETTES``).  Values outside the options dialog's ranges raise ValueError
naming the field and the range, as q32tex refuses them, unless
``force=True`` hands them to the library.  A record the library renders
nothing for, a failed or cancelled render raise ``Error``, whose ``code`` is
the library's error code (``NO_MEMORY``, ``CANCELLED``, ...).

Renders run on threads (one for each processor unless ``threads`` says
otherwise) without the GIL, straight into the array returned.  The package
carries its libraries; ``Q32TXTUR_LIBDIR`` names another folder of
libq32txtur.
"""

import ctypes
import operator
import os
import re
import signal
import textwrap
import threading
import warnings
from typing import Any, Callable, Dict, List, Mapping, NamedTuple, Optional, Sequence, Tuple, \
    Union

import numpy

from . import _native
from ._native import CANCELLED, NO_MEMORY, TOO_LARGE, Error
from ._native import Preset as _Preset

_lib = _native.lib

__all__ = [
    "render", "info", "tile", "recolour", "palette", "preset", "presets",
    "Texture", "Param", "Error",
    "PARAMS", "FIELDS", "FIELD_HELP", "FIELD_RANGES", "DEFAULTS",
    "PALETTES", "NOISE_TYPES", "PATTERNS", "PRESET_DIR", "MAX_SIDE",
    "NO_MEMORY", "CANCELLED", "TOO_LARGE",
]

__version__ = _native.VERSION

Size = Union[Tuple[int, int], Sequence[int], str]
PathLike = Union[str, "os.PathLike[str]"]


class Param(NamedTuple):
    """One row of the parameter table."""
    name: str          #: field name, as in presets
    option: str        #: q32tex's option, without "--"
    label: Optional[str]  #: the options dialog's label (None for its buttons)
    min: int           #: the dialog's range
    max: int
    default: int       #: a new record's value
    meaning: str       #: what the field does to the texture


def _params():
    rows = []
    for i in range(14):
        p = _native.Param()
        _lib.Param(i, ctypes.byref(p))
        rows.append(Param(p.name.decode(), p.option.decode(),
                          p.label.decode() if p.label else None, p.min, p.max, p.defaultValue,
                          p.meaning.decode()))
    return tuple(rows)


def _names(kind, first, count):
    return {_lib.Name(kind, n).decode(): n for n in range(first, first + count)}


_limits_value = _native.Limits()
_lib.Limits(ctypes.byref(_limits_value))

#: The fourteen parameter fields in record order.
PARAMS: Tuple[Param, ...] = _params()
#: Field names of the record, in record order.
FIELDS: Tuple[str, ...] = tuple(p.name for p in PARAMS)
#: What each field does to the texture, by field name.
FIELD_HELP: Dict[str, str] = {p.name: p.meaning for p in PARAMS}
#: The options dialog's range of each field; values outside need force=True.
FIELD_RANGES: Dict[str, Tuple[int, int]] = {p.name: (p.min, p.max) for p in PARAMS}
#: The fields of a new record.
DEFAULTS: Dict[str, int] = dict(zip(FIELDS, _Preset().info().fields))
#: Palette names to their numbers 1 ... 53, in catalogue order.
PALETTES: Dict[str, int] = _names(2, 1, _limits_value.paletteCount)
#: Noise type names to their values (the ``noiseType`` field).
NOISE_TYPES: Dict[str, int] = _names(0, 0, _limits_value.noiseCount)
#: Pattern names to their kinds (the ``backImage`` field; 0 "none").
PATTERNS: Dict[str, int] = _names(1, 0, _limits_value.patternCount + 1)
#: Largest side of a size, as q32tex takes it.
MAX_SIDE: int = _limits_value.maxSide
#: Folder of the preset files that q32tex ships.
PRESET_DIR: str = os.path.normpath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), _native.PRESETS))


class Texture(NamedTuple):
    """What ``render`` returns when more than the image is asked for; the
    parts not asked for are None."""
    image: numpy.ndarray            #: uint8 (height, width, 3), or 4 with a mask
    index: Optional[numpy.ndarray]  #: uint8 (height, width): the grey levels
    table: Optional[numpy.ndarray]  #: uint8 (256, 3): the colour table used
    height: Optional[numpy.ndarray]  #: float32 (height, width): see ``render``
    normal: Optional[numpy.ndarray] = None  #: uint8 or uint16 (height, width, 3): see ``render``


# Keyword names of the fields: their own and q32tex's options, '_' for '-'.
_FIELD_NAMES = {p.name: p.name for p in PARAMS}
_FIELD_NAMES.update({p.option.replace("-", "_"): p.name for p in PARAMS})
_INT32 = (-(1 << 31), (1 << 31) - 1)
_DEFAULT_SIDE = 256
_MAX_THREADS = 256
_WHOLE = re.compile(r"[+-]?[0-9]+\Z")


def _whole(value: Any, what: str, kind: str = "a whole number") -> int:
    """An int of value, which may be any integer (NumPy's too) but no bool."""
    if isinstance(value, (bool, numpy.bool_)):
        raise TypeError("%s: %s, not %r" % (what, kind, value))
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError("%s: %s, not %r" % (what, kind, value)) from None


def _int32(value: Any, what: str, kind: str = "a whole number") -> int:
    v = _whole(value, what, kind)
    if not _INT32[0] <= v <= _INT32[1]:
        raise ValueError("%s: %d is not a 32-bit value" % (what, v))
    return v


def _value_text(value: Any, what: str) -> str:
    """A value as q32tex's options take it: a name as it is, a number in
    decimal."""
    if isinstance(value, str):
        return value
    return str(_int32(value, what, "a whole number or a name"))


def _size_text(size: Any, what: str = "size") -> str:
    if isinstance(size, str):
        return size
    try:
        width, height = size
    except (TypeError, ValueError):
        raise TypeError("%s: (width, height) or 'WxH', not %r" % (what, size)) from None
    return "%dx%d" % (_int32(width, what + " width"), _int32(height, what + " height"))


def _keys_text(keys: Any) -> str:
    if isinstance(keys, str):
        return keys
    parts = []
    for i, key in enumerate(keys):
        try:
            level, r, g, b = key
        except (TypeError, ValueError):
            raise ValueError("keys[%d]: a key is (level, r, g, b), not %r" % (i, key)) from None
        values = [_int32(v, "keys[%d]" % i) for v in (level, r, g, b)]
        parts.append("%d:%d,%d,%d" % tuple(values))
    if not parts:
        raise ValueError("keys: give at least one key (level, r, g, b)")
    return "/".join(parts)


def _palette_number(palette: Any) -> Union[int, str]:
    """A palette's number, or its name for q32tex's lookup.  A number that
    names no palette raises Error, in every call that takes a palette."""
    if isinstance(palette, str):
        if not _WHOLE.match(palette):
            return palette
        palette = int(palette)
    n = _int32(palette, "palette", "a number or a name")
    if not 1 <= n <= len(PALETTES):
        raise Error("palette: there is no palette %d (1..%d)" % (n, len(PALETTES)))
    return n


def _resolve_fields(what: str, fields: Mapping[str, Any]) -> Dict[str, Tuple[str, Any]]:
    out: Dict[str, Tuple[str, Any]] = {}
    for given, value in fields.items():
        name = _FIELD_NAMES.get(given)
        if name is None:
            raise TypeError("%s() got an unexpected keyword argument %r (the fields: %s)"
                            % (what, given, ", ".join(FIELDS)))
        if name in out:
            raise TypeError("%s(): %s given twice (%s and %s)" % (what, name, out[name][0], given))
        out[name] = (given, value)
    return out


def _preset_path(name: Any) -> str:
    """A preset file as q32tex finds it: a file that exists, or any path with
    a '/', as given; else the shipped preset of that name."""
    if name is None or not isinstance(name, (str, os.PathLike)):
        raise TypeError("preset: a preset name or a path, not %r" % (name,))
    text = os.fspath(name)
    if os.path.isfile(text) or os.sep in text:
        return text
    stem = text[:-len(".preset")] if text.endswith(".preset") else text
    shipped = os.path.join(PRESET_DIR, stem + ".preset")
    if os.path.isfile(shipped):
        return shipped
    raise FileNotFoundError("preset: no file '%s' and no shipped preset of that name (shipped: %s)"
                            % (text, ", ".join(presets())))


class _Setup(NamedTuple):
    preset: _Preset
    size: Tuple[int, int]
    size_given: bool


def _setup(what: str, size: Any, preset: Any, palette: Any, keys: Any,
           fields: Mapping[str, Any], force: bool) -> _Setup:
    """The record and size of q32tex's record options: the defaults, the
    preset, then the keyword arguments."""
    p = _Preset()
    if preset is not None:
        p.read(_preset_path(preset), force)
    if palette is not None and keys is not None:
        raise ValueError("%s: palette and keys both give the colour keys; use one" % what)
    if palette is not None:
        p.set("palette", str(_palette_number(palette)), True, "palette")
    if keys is not None:
        p.set("keys", _keys_text(keys), force, "keys")
    resolved = _resolve_fields(what, fields)
    for name, (given, value) in resolved.items():
        p.set(name, _value_text(value, given), force, given)
    # A palette named here renders as designed unless a hue comes with it.
    if palette is not None and "hue" not in resolved:
        p.set("hue", "0", True, "hue")
    if size is not None:
        p.set("size", _size_text(size), False, "size")
    info = p.info()
    if info.width > 0:
        return _Setup(p, (info.width, info.height), True)
    return _Setup(p, (_DEFAULT_SIDE, _DEFAULT_SIDE), False)


def _mask_array(mask: Any) -> numpy.ndarray:
    array = numpy.asarray(mask)
    if array.ndim != 2 or array.dtype not in (numpy.uint8, numpy.bool_):
        raise ValueError("mask: a 2-dimensional uint8 or bool array, not %s of %s"
                         % (array.shape, array.dtype))
    return numpy.ascontiguousarray(array, dtype=numpy.uint8)


class _Interrupt:
    """Ctrl-C during a render, on the main thread: SIGINT's handler only
    notes it while the library runs (a handler that raised inside the
    progress callback would raise where nothing can catch it), and is called
    once the render has stopped, which raises KeyboardInterrupt as usual."""

    def __init__(self) -> None:
        self.hit = False
        self.previous: Any = None

    def _caught(self, signum: int, frame: Any) -> None:
        self.hit = True

    def __enter__(self) -> "_Interrupt":
        if threading.current_thread() is threading.main_thread():
            previous = signal.getsignal(signal.SIGINT)
            if callable(previous):
                self.previous = previous
                signal.signal(signal.SIGINT, self._caught)
        return self

    def __exit__(self, *exc: Any) -> None:
        if self.previous is not None:
            signal.signal(signal.SIGINT, self.previous)
            if self.hit:
                self.previous(signal.SIGINT, None)


class _Hook:
    """The progress callback of q32pyRender, on the calling thread: runs the
    signal handlers, cancels after Ctrl-C, asks the caller's callable and
    keeps what it raised."""

    _signals = ctypes.pythonapi.PyErr_CheckSignals

    def __init__(self, progress: Optional[Callable[[int], Any]], interrupt: _Interrupt) -> None:
        self.progress = progress
        self.interrupt = interrupt
        self.raised: Optional[BaseException] = None
        self.callback = _native.PROGRESS(self)

    def __call__(self, percent: int, user: Any) -> int:
        try:
            self._signals()
            if self.interrupt.hit:
                return 0
            if percent >= 0 and self.progress is not None and not self.progress(percent):
                return 0
            return 1
        except BaseException as e:  # raised again once the render has stopped
            self.raised = e
            return 0


def render(size: Optional[Size] = None, *, preset: Optional[PathLike] = None,
           palette: Union[int, str, None] = None, keys: Any = None, seed: Optional[int] = None,
           seamless: Union[bool, str] = False, mask: Any = None, mask_fill: Optional[str] = None,
           index: bool = False, table: bool = False, height: bool = False,
           normal: bool = False, normal_strength: float = 8.0, normal_y: str = "up",
           normal_bits: int = 8, threads: Optional[int] = None,
           progress: Optional[Callable[[int], Any]] = None, force: bool = False,
           **fields: Union[int, str]) -> Union[numpy.ndarray, Texture]:
    """Renders a texture.

    size: (width, height) or q32tex's 'WxH'; without it the preset's size,
    the mask's, the size seamless picks, or 256 x 256.  preset: a preset
    file or the name of a shipped one (``presets()``), read as q32tex reads
    it.  palette: a number 1 ... 53 or name of a predefined palette, rendered
    as designed (hue 0) unless hue is given; keys: (level, r, g, b) colour
    keys, or q32tex's 'L:R,G,B/...'; neither: the preset's keys or the
    default palette.  seed: 0 renders the record's own texture; any other
    value up to 2^32 - 1 a texture of the same kind from a noise basis (and
    emboss draws) built from the seed (without one, the preset's seed); a
    seed on a record that draws no noise raises ValueError, as q32tex
    refuses it.

    seamless: a texture that tiles, as q32tex render --seamless makes it.
    True (or "unique"): a record without a pattern becomes one tile as large
    as the image (maxRandom chosen, xSize and ySize kept), so it does not
    repeat inside; a size that allows no such tile raises ValueError naming
    the nearest sizes that do.  "repeat": the record's own tile, repeated; a
    size that is not a whole number of tiles raises ValueError.  A record
    with a pattern repeats its tile either way (the pattern is laid out on
    it).  Without a size, the size q32tex picks from the record's tile.

    mask: uint8 or bool array of shape (height, width), as q32tex --mask:
    the image gets an alpha channel, 0 where the mask is 0 and 255 elsewhere
    (mask_fill="alpha", the default), or stays RGB with those pixels black
    (mask_fill="black").  The index image and the heights are 0 there.

    index, table, height: return a Texture with the grey level image (uint8),
    the colour table used ((256, 3) uint8) and the heights (float32: the grey
    level before it became an index, divided by 256, so that
    floor(256 * height) is the index byte).  normal: also the tangent-space
    normal map of the heights (q32tex --normal): normal_strength scales the
    height (z = strength * height, in pixels), normal_y "up" (OpenGL) or
    "down" (DirectX), normal_bits 8 (uint8) or 16 (uint16); its differences
    wrap across the edges when the image is a whole number of tiles.

    A record that draws one colour or no noise renders with a warning
    (``warnings.warn``) saying why and which field changes it.

    threads: how many threads render (default: one for each processor this
    process may use; 1 ... 256); the bytes never depend on it.
    progress: called on the calling thread with the percent done as it
    rises; a false result cancels and raises Error with code CANCELLED.
    Ctrl-C (KeyboardInterrupt) cancels within one report.  force: values
    outside the dialog's ranges go to the library.

    Returns the image, uint8 of shape (height, width, 3) (4 with a mask),
    or a Texture when index, table or height is asked for.
    """
    setup = _setup("render", size, preset, palette, keys, fields, force)
    width, height_ = setup.size
    seed = setup.preset.info().seed if seed is None else _whole(seed, "seed")
    if not 0 <= seed <= 0xFFFFFFFF:
        raise ValueError("seed: %d is out of range 0..4294967295" % seed)
    _check_seed(setup.preset, seed)
    fill = _mask_fill(mask, mask_fill)
    size_given = setup.size_given
    if mask is not None:
        mask = _mask_array(mask)
        if size_given and mask.shape != (height_, width):
            raise ValueError("size %dx%d differs from the mask's %dx%d; the mask gives the size"
                             % (width, height_, mask.shape[1], mask.shape[0]))
        width, height_ = _lib.size("%dx%d" % mask.shape[::-1], "mask")
        size_given = True
    if seamless:
        width, height_ = _seamless(setup.preset, seamless, (width, height_) if size_given else None)
    normal_flags = _normal_flags(normal, normal_strength, normal_y, normal_bits)
    threads = _threads(threads)
    if progress is not None and not callable(progress):
        raise TypeError("progress: a callable(percent) -> bool, not %r" % (progress,))
    record = setup.preset.record()
    _refusal(record, setup.preset, width, height_, seed)
    _warn_if_flat(setup.preset)
    texture = _render(record, width, height_, seed, mask, fill, bool(index), bool(table),
                      bool(height) or bool(normal), threads, progress)
    if not normal:
        return texture
    flags = normal_flags | (_NORMAL_WRAP if mask is None and _tiles(setup.preset, width, height_)
                            else 0)
    normals = _normal_map(texture.height, float(normal_strength), flags, normal_bits == 16)
    return texture._replace(height=texture.height if height else None, normal=normals)


_NORMAL_WRAP, _NORMAL_Y_DOWN = 1, 2


def _seamless(p: _Preset, seamless: Union[bool, str], size: Optional[Tuple[int, int]]
              ) -> Tuple[int, int]:
    """The size of a seamless render, the preset given the period it takes."""
    if seamless not in (True, "unique", "repeat"):
        raise ValueError("seamless: %r is neither True, 'unique' nor 'repeat'" % (seamless,))
    choice, note = p.seamless(size, seamless == "repeat")
    if note:
        warnings.warn("%s; the image holds %d x %d copies of it" % (note, choice.across,
                                                                    choice.down), stacklevel=3)
    p.set("maxRandom", str(choice.maxRandom), True, "seamless")
    return choice.width, choice.height


def _normal_flags(normal: Any, strength: Any, y: Any, bits: Any) -> int:
    if not normal:
        return 0
    if not isinstance(strength, (int, float, numpy.integer, numpy.floating)) or \
            not 0.0 <= float(strength) <= 10000.0:
        raise ValueError("normal_strength: %r is out of range 0 ... 10000" % (strength,))
    if y not in ("up", "down"):
        raise ValueError("normal_y: %r is neither up nor down" % (y,))
    if bits not in (8, 16):
        raise ValueError("normal_bits: %r is neither 8 nor 16" % (bits,))
    return _NORMAL_Y_DOWN if y == "down" else 0


def _tiles(p: _Preset, width: int, height: int) -> bool:
    """True when the image is a whole number of the record's seamless tiles."""
    tiling, _ = p.tiling()
    return bool(tiling.tiles) and tiling.width > 0 and tiling.height > 0 and \
        width % tiling.width == 0 and height % tiling.height == 0


def _normal_map(heights: numpy.ndarray, strength: float, flags: int, sixteen: bool
                ) -> numpy.ndarray:
    """q32NormalMap of the whole image."""
    h, w = heights.shape
    out = numpy.empty((h, w, 3), numpy.uint16 if sixteen else numpy.uint8)
    q = _native.NormalRequest(size=ctypes.sizeof(_native.NormalRequest),
                              heights=heights.ctypes.data, heightStride=4 * w, width=w, height=h,
                              x=0, y=0, w=w, h=h, strength=strength, flags=flags)
    if sixteen:
        q.rgb16, q.rgb16Stride = out.ctypes.data, 6 * w
    else:
        q.rgb, q.rgbStride = out.ctypes.data, 3 * w
    if not _lib.NormalMap(ctypes.byref(q)):
        raise Error(_lib.error_text(q.error), q.error)
    return out


def _check_seed(p: _Preset, seed: int) -> None:
    """q32tex's refusal of a seed that changes nothing."""
    kind, reason, option = p.flatness()
    if seed and kind in (2, 3):
        raise ValueError("seed: %s, so a seed would change nothing (%s changes that)"
                         % (reason, option))


def _warn_if_flat(p: _Preset) -> None:
    kind, reason, option = p.flatness()
    if kind == 3:
        warnings.warn("the texture is one colour: %s (%s changes it)" % (reason, option),
                      stacklevel=3)
    elif kind:
        warnings.warn("%s%s (%s changes it)" % ("no noise: " if kind == 2 else "", reason, option),
                      stacklevel=3)


def _mask_fill(mask: Any, mask_fill: Optional[str]) -> int:
    if mask_fill is None:
        return 0
    if mask is None:
        raise ValueError("mask_fill goes with mask")
    if mask_fill not in ("alpha", "black"):
        raise ValueError("mask_fill: %r is neither alpha nor black" % (mask_fill,))
    return 0 if mask_fill == "alpha" else 1


def _threads(threads: Any) -> int:
    if threads is None:
        return 0
    n = _whole(threads, "threads")
    if not 1 <= n <= _MAX_THREADS:
        raise ValueError("threads: %d is out of range 1..%d" % (n, _MAX_THREADS))
    return n


def _refusal(record: Any, p: _Preset, width: int, height: int, seed: int) -> None:
    """The library's refusals of the record or the size, before any array is
    made: a rectangle of one pixel that writes nothing."""
    q = _native.RectRequest(size=ctypes.sizeof(_native.RectRequest), data=record.address, width=width,
                    height=height, x=0, y=0, w=1, h=1, seed=seed)
    if _lib.RenderRect(ctypes.byref(q)):
        return
    why = p.why_nothing()
    if why:
        raise Error(why, q.error)
    if q.error == TOO_LARGE:
        raise Error("%dx%d: %s (3 bytes a pixel, at most 2^31 - 1)"
                    % (width, height, _lib.error_text(q.error)), q.error)
    raise Error(_lib.error_text(q.error), q.error)


def _render(record: Any, width: int, height: int, seed: int, mask: Optional[numpy.ndarray],
            fill: int, want_index: bool, want_table: bool, want_height: bool, threads: int,
            progress: Optional[Callable[[int], Any]]) -> Union[numpy.ndarray, Texture]:
    channels = 4 if mask is not None and fill == 0 else 3
    image = numpy.empty((height, width, channels), numpy.uint8)
    index = numpy.empty((height, width), numpy.uint8) if want_index else None
    heights = numpy.empty((height, width), numpy.float32) if want_height else None
    colours = numpy.zeros((256, 3), numpy.uint8) if want_table else None

    def address(array):
        return array.ctypes.data if array is not None else None

    with _Interrupt() as interrupt:
        hook = _Hook(progress, interrupt)
        request = _native.RenderRequest(
            size=ctypes.sizeof(_native.RenderRequest), data=record.address, width=width,
            height=height, seed=seed, mask=address(mask), maskFill=fill, rgb=address(image),
            index=address(index), heights=address(heights), colorTableOut=address(colours),
            threads=threads, progress=hook.callback, pollMilliseconds=100)
        ok = _lib.Render(ctypes.byref(request))
    if hook.raised is not None:
        raise hook.raised
    if not ok:
        if request.error == CANCELLED:
            raise Error("render cancelled", CANCELLED)
        raise Error(_lib.error_text(request.error), request.error)
    if want_index or want_table or want_height:
        return Texture(image, index, colours, heights)
    return image


def _fields_doc() -> str:
    lines = ["    The fields: the options dialog's range, a new record's value and what",
             "    the field does."]
    for p in PARAMS:
        text = "%s: %d ... %d, default %d: %s." % (p.name, p.min, p.max, DEFAULTS[p.name],
                                                    p.meaning)
        lines += textwrap.wrap(text, 79, initial_indent="    ", subsequent_indent="        ")
    return "\n".join(lines) + "\n"


render.__doc__ = (render.__doc__ or "").rstrip() + "\n\n" + _fields_doc()


def info(size: Optional[Size] = None, *, preset: Optional[PathLike] = None,
         palette: Union[int, str, None] = None, keys: Any = None, seamless: Union[bool, str] = True,
         force: bool = False, **fields: Union[int, str]) -> Dict[str, Any]:
    """What q32tex info --json tells of the record of the same arguments as
    ``render``: the fields, the seed, the noise and the pattern, the tile
    (computed once and copied), whether the texture tiles (and why not), the
    size seamless picks, whether the size given is a whole number of tiles,
    the period and the copies of the tile the image holds, the seamless image
    of that size (seamless="repeat": the record's own tile repeated; else one
    tile as large as the image), whether the texture is flat (no noise, one
    colour) and why, the octaves summed, the palette, the hue and the keys."""
    if seamless not in (True, "unique", "repeat"):
        raise ValueError("seamless: %r is neither True, 'unique' nor 'repeat'" % (seamless,))
    setup = _setup("info", size, preset, palette, keys, fields, force)
    p = setup.preset
    facts = p.info()
    named = dict(zip(FIELDS, facts.fields))
    tiling, why = p.tiling()
    out: Dict[str, Any] = {
        "fields": named,
        "seed": facts.seed,
        "noise": _lib.Name(0, named["noiseType"]).decode()
                 if _lib.Name(0, named["noiseType"]) else "turbulence",
        "pattern": _lib.Name(1, named["backImage"]).decode()
                   if named["backImage"] and _lib.Name(1, named["backImage"]) else None,
        "tile": {"width": tiling.width, "height": tiling.height} if tiling.width > 0 else None,
        "tiles": bool(tiling.tiles),
        "why": None if tiling.tiles else why,
        "seamlessSize": {"width": tiling.seamlessWidth, "height": tiling.seamlessHeight}
                        if tiling.tiles else None,
    }
    if setup.size_given:
        whole = False
        if tiling.tiles:
            whole = setup.size[0] % tiling.width == 0 and setup.size[1] % tiling.height == 0
        out["size"] = {"width": setup.size[0], "height": setup.size[1], "seamless": whole}
    w, h = setup.size if setup.size_given else (tiling.seamlessWidth, tiling.seamlessHeight)
    out["period"] = {"maxRandom": named["maxRandom"], "across": _copies(w, tiling.width),
                     "down": _copies(h, tiling.height)} if tiling.width > 0 and w > 0 else None
    try:
        choice, note = p.seamless(setup.size if setup.size_given else None, seamless == "repeat")
        out["seamless"] = {
            "width": choice.width, "height": choice.height, "maxRandom": choice.maxRandom,
            "tile": {"width": choice.tileWidth, "height": choice.tileHeight},
            "across": choice.across, "down": choice.down, "unique": bool(choice.unique),
            "note": note or None}
    except ValueError as e:
        out["seamless"] = {"why": str(e)[len("seamless: "):]}
    kind, reason, option = p.flatness()
    out["flat"] = {"kind": ("stripes", "noNoise", "oneColour")[kind - 1], "reason": reason,
                   "option": option} if kind else None
    out["octaves"] = _octaves(named)
    name = _lib.Name(2, facts.keysPalette)
    out["palette"] = name.decode() if name else None
    out["hue"] = named["hue"]
    out["keys"] = [{"level": k[0], "r": k[1], "g": k[2], "b": k[3]} for k in p.keys()]
    return out


def _copies(side: int, tile: int) -> Union[int, float]:
    """Copies of a tile in a side, as q32tex writes them: two decimals when
    not whole."""
    return side // tile if side % tile == 0 else float("%.2f" % (side / tile))


def _octaves(fields: Mapping[str, int]) -> int:
    """Octaves the noise sums: none on the emboss path, 1 for gradient noise,
    1 ... hiFreq (at most 1024) for the sums."""
    if fields["noiseType"] == NOISE_TYPES["emboss"]:
        return 0
    if fields["noiseType"] == NOISE_TYPES["gradient"]:
        return 1
    return max(0, min(fields["hiFreq"], 1024))


def _pair(value: Any, what: str) -> Tuple[int, int]:
    return _lib.size(_size_text(value, what), what)


def tile(image: Any, times: Size = (2, 2)) -> numpy.ndarray:
    """The image repeated times = (across, down) times (or q32tex's 'NxM'),
    as q32tex tile writes it, to see whether a texture tiles."""
    array = numpy.asarray(image)
    if array.ndim not in (2, 3) or 0 in array.shape:
        raise ValueError("tile: an image of shape (height, width) or (height, width, channels), "
                         "not %s" % (array.shape,))
    across, down = _pair(times, "times")
    width, height = array.shape[1] * across, array.shape[0] * down
    pixel = max(4, array.itemsize * (array.shape[2] if array.ndim == 3 else 1))
    if width > MAX_SIDE or height > MAX_SIDE or width * height * pixel > _INT32[1]:
        raise ValueError("times: %dx%d is larger than an image can be" % (width, height))
    return numpy.tile(array, (down, across) + (1,) * (array.ndim - 2))


def _hue(hue: Any, force: bool) -> int:
    p = _Preset()
    p.set("hue", _value_text(hue, "hue"), force, "hue")
    return p.info().fields[FIELDS.index("hue")]


def _index_image(index: Any) -> numpy.ndarray:
    array = numpy.asarray(index)
    if array.dtype != numpy.uint8 or array.ndim != 2 or 0 in array.shape:
        raise ValueError("index: a 2-dimensional uint8 array, not %s of %s"
                         % (array.shape, array.dtype))
    return numpy.ascontiguousarray(array)


def recolour(index: Any, palette: Any, hue: int = 0, *, force: bool = False) -> numpy.ndarray:
    """Maps an index image (uint8, height x width) through a colour table, as
    q32tex recolour does: that of a predefined palette (number 1 ... 53 or
    name) with a hue shift 0 ... 360 (360: the grey ramp), or a (256, 3)
    uint8 table given as palette.  Returns (height, width, 3) uint8.  force
    hands a hue outside 0 ... 360 to the library (modulo 65536)."""
    index = _index_image(index)
    out = numpy.empty(index.shape + (3,), numpy.uint8)
    if isinstance(palette, (str, int, numpy.integer)) and not isinstance(palette, bool):
        n = _palette_number(palette)
        if isinstance(n, str):
            p = _Preset()
            p.set("palette", n, False, "palette")
            n = p.info().palette
        _lib.recolour(index, out, 2, n << 16 | (_hue(hue, force) & 0xFFFF))
        return out
    colours = numpy.ascontiguousarray(numpy.asarray(palette))
    if colours.dtype != numpy.uint8 or colours.shape != (256, 3):
        raise ValueError("recolour: a palette number, name or (256, 3) uint8 table, "
                         "not %s of %s" % (colours.shape, colours.dtype))
    if _whole(hue, "hue") != 0:
        raise ValueError("recolour: hue goes with a palette; a colour table is used as it is")
    _lib.recolour(index, out, 1, colours.ctypes.data)
    return out


def palette(n: Union[int, str], hue: int = 0, *, force: bool = False) -> numpy.ndarray:
    """Colour table (256, 3) uint8 of predefined palette n (number or name),
    shifted by hue degrees 0 ... 360 (360: the grey ramp)."""
    number = _palette_number(n)
    p = _Preset()
    p.set("palette", str(number), True, "palette")
    table = numpy.zeros((256, 3), numpy.uint8)
    if not _lib.GetPredefined256ColorTable(p.info().palette, _hue(hue, force), None, None,
                                           table.ctypes.data):
        raise Error("palette: there is no palette %s" % (n,))
    return table


def presets() -> List[str]:
    """Names of the shipped presets (PRESET_DIR)."""
    try:
        names = os.listdir(PRESET_DIR)
    except OSError:
        return []
    return sorted(n[:-len(".preset")] for n in names
                  if n.endswith(".preset") and os.path.isfile(os.path.join(PRESET_DIR, n)))


def preset(name: PathLike, force: bool = False) -> Dict[str, Any]:
    """Reads a preset file as q32tex does (a path, or the name of a shipped
    preset, "marble") and returns render()'s keyword arguments: the fourteen
    fields, palette or keys, size when the preset gives one and seed when it
    is not 0.  Values outside the options dialog's ranges raise ValueError
    unless force is true.  ``render(preset=name)`` renders the same record;
    there a size argument may replace the preset's."""
    p = _Preset()
    p.read(_preset_path(name), force)
    facts = p.info()
    out: Dict[str, Any] = dict(zip(FIELDS, facts.fields))
    if facts.palette:
        out["palette"] = facts.palette
    else:
        out["keys"] = p.keys()
    if facts.width > 0:
        out["size"] = (facts.width, facts.height)
    if facts.seed:
        out["seed"] = facts.seed
    return out
