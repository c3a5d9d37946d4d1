"""Procedural textures of libq32txtur as NumPy arrays.

    import q32txtur
    rgb = q32txtur.render((256, 256), palette="oak", noiseType=2, amplitude=120)
    rgb.shape, rgb.dtype            # (256, 256, 3), uint8
    rgb = q32txtur.render((512, 512), **q32txtur.preset("marble"))

Fields are those of the record (``xSize``, ``noiseType``, ...) and start at
the library's defaults (``DEFAULTS``); any 32-bit value is handed to the
library, which documents what each renders.  Palettes are numbers 1 ... 53
or their names (``PALETTES``).  A failure of the library raises ``Error``,
whose ``code`` is the library's error code (``NO_MEMORY``, ``CANCELLED``) or
0 when it gave none.  Calls release the GIL, so threads render at once.

The package loads the installed shared library; the environment variable
``Q32TXTUR_LIBDIR`` names another folder that holds it.
"""

import collections
import os
import textwrap

import numpy

from . import _install, _tables
from ._lib import Error, NO_MEMORY, CANCELLED, lib as _lib, ColorEntry as _ColorEntry

__all__ = [
    "render", "recolour", "palette", "preset", "presets", "Texture", "Error",
    "PALETTES", "DEFAULTS", "FIELDS", "FIELD_HELP", "NOISE_TYPES", "PRESET_DIR",
    "NO_MEMORY", "CANCELLED",
]

__version__ = _install.VERSION

#: Field names of the record, in record order.
FIELDS = tuple(row[0] for row in _tables.FIELDS)
#: What each field does to the texture, by field name.
FIELD_HELP = {row[0]: row[4] for row in _tables.FIELDS}
#: Palette names to their numbers 1 ... 53, in catalogue order.
PALETTES = {name: n for n, name in enumerate(_tables.PALETTE_NAMES, start=1)}
#: Noise type names to their values (the ``noiseType`` field).
NOISE_TYPES = {name: n for n, name in enumerate(_tables.NOISE_NAMES)}
#: Folder of the preset files that q32tex reads.
PRESET_DIR = os.path.normpath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), _install.PRESETS))

_OPTIONS = {row[1]: row[0] for row in _tables.FIELDS}
_RANGES = {row[0]: (row[2], row[3]) for row in _tables.FIELDS}
_INT32 = (-(1 << 31), (1 << 31) - 1)


def _defaults():
    record = _lib.Record()
    try:
        return {name: getattr(record.td.contents, name) for name in FIELDS}
    finally:
        record.free()


#: The fields of a new record.
DEFAULTS = _defaults()

#: What ``render`` returns when the index image or the colour table is asked for.
Texture = collections.namedtuple("Texture", "image index table")


def _fold(name):
    return "".join(c for c in name.lower() if c not in " -_'")


_PALETTE_FOLDED = {_fold(name): n for name, n in PALETTES.items()}
_PATTERN_FOLDED = {_fold(name): n for n, name in enumerate(_tables.PATTERN_NAMES)}


def _palette_number(palette):
    """Number of a palette given by number or name (case, spaces, '-', '_'
    and apostrophes ignored, as q32tex does)."""
    if isinstance(palette, bool):
        raise TypeError("palette: a number or a name, not %r" % (palette,))
    if isinstance(palette, int):
        return palette
    if isinstance(palette, str):
        n = _PALETTE_FOLDED.get(_fold(palette))
        if n is None:
            raise ValueError("palette: no palette is named %r" % palette)
        return n
    raise TypeError("palette: a number or a name, not %r" % (palette,))


def _int32(value, what):
    if isinstance(value, bool) or not isinstance(value, (int, numpy.integer)):
        raise TypeError("%s: a whole number, not %r" % (what, value))
    value = int(value)
    if not _INT32[0] <= value <= _INT32[1]:
        raise ValueError("%s: %d is not a 32-bit value" % (what, value))
    return value


def _field_value(name, value):
    if name == "noiseType" and isinstance(value, str):
        if value not in NOISE_TYPES:
            raise ValueError("noiseType: %r is none of %s" % (value, ", ".join(NOISE_TYPES)))
        return NOISE_TYPES[value]
    return _int32(value, name)


def _key_array(keys):
    keys = list(keys)
    array = (_ColorEntry * max(len(keys), 1))()
    for i, key in enumerate(keys):
        try:
            level, r, g, b = key
        except (TypeError, ValueError):
            raise ValueError("keys[%d]: a key is (level, r, g, b), not %r" % (i, key)) from None
        array[i].level = _int32(level, "keys[%d] level" % i)
        for channel, value in zip("rgb", (r, g, b)):
            value = _int32(value, "keys[%d] %s" % (i, channel))
            if not 0 <= value <= 255:
                raise ValueError("keys[%d] %s: %d is outside 0 ... 255" % (i, channel, value))
            setattr(array[i], channel, value)
    return len(keys), array


def _size(size):
    try:
        width, height = size
    except (TypeError, ValueError):
        raise TypeError("size: (width, height), not %r" % (size,)) from None
    width, height = _int32(width, "width"), _int32(height, "height")
    if width < 1 or height < 1:
        raise ValueError("size: %d x %d; both sides must be at least 1" % (width, height))
    return width, height


def _grey_image(array, shape, what):
    array = numpy.asarray(array)
    if array.dtype != numpy.uint8 or array.ndim != 2:
        raise ValueError("%s: a 2-dimensional uint8 array, not %s of %s"
                         % (what, array.shape, array.dtype))
    if shape is not None and array.shape != shape:
        raise ValueError("%s: shape %s, the image is %s" % (what, array.shape, shape))
    return numpy.ascontiguousarray(array)


def render(size, palette=None, keys=None, mask=None, index=False, table=False, **fields):
    """Renders a texture of size (width, height).

    palette: number 1 ... 53 or name of a predefined palette, rendered as
    designed (hue 0) unless hue is given; keys: a list of (level, r, g, b)
    colour keys instead; neither: the default palette with the record's
    default hue (40), as q32tex does.
    mask: uint8 array of shape (height, width); the library skips the
    pixels where it is 0 (the noise path leaves them black outside the
    first tile; see q32GenerateTexture in q32txtur.h).  fields: record
    fields by name, listed below (``noiseType`` also takes a name of
    ``NOISE_TYPES``).

    Returns the image, a uint8 array of shape (height, width, 3); with index
    or table true a Texture (image, index, table) whose index is the uint8
    (height, width) grey level image and table the (256, 3) colour table
    used (None where not asked for).
    """
    width, height = _size(size)
    values = {}
    for name, value in fields.items():
        if name not in _RANGES:
            raise TypeError("render: no record field %r (fields: %s)" % (name, ", ".join(FIELDS)))
        values[name] = _field_value(name, value)
    if palette is not None and keys is not None:
        raise ValueError("render: give palette or keys, not both")
    if mask is not None:
        mask = _grey_image(mask, (height, width), "mask")
    if keys is not None:
        count, array = _key_array(keys)
    elif palette is not None:
        count, array = _lib.palette_keys(_palette_number(palette))
        values.setdefault("hue", 0)
    else:
        count, array = None, None

    record = _lib.Record()
    try:
        td = record.td.contents
        for name, value in values.items():
            setattr(td, name, value)
        if count is not None:
            record.set_keys(count, array)
        image, index_image, colours = _lib.generate(
            record.td, width, height, mask, bool(index), bool(table))
    finally:
        record.free()
    if index or table:
        return Texture(image, index_image, colours)
    return image


def _fields_doc():
    lines = ["    The fields: the options dialog's range, a new record's value and what",
             "    the field does."]
    for name in FIELDS:
        lo, hi = _RANGES[name]
        text = "%s: %d ... %d, default %d: %s." % (name, lo, hi, DEFAULTS[name], FIELD_HELP[name])
        lines += textwrap.wrap(text, 79, initial_indent="    ", subsequent_indent="        ")
    return "\n".join(lines) + "\n"


render.__doc__ = render.__doc__.rstrip() + "\n\n" + _fields_doc()


def recolour(index, palette, hue=0):
    """Maps an index image (uint8, height x width) through a colour table:
    that of a predefined palette (number or name) with a hue shift, or a
    (256, 3) uint8 table given as palette.  Returns (height, width, 3)."""
    index = _grey_image(index, None, "index")
    if isinstance(palette, (str, int)) and not isinstance(palette, bool):
        n = _palette_number(palette)
        hue = _int32(hue, "hue")
        if not 0 <= n <= 0xFFFF or not 0 <= hue <= 0xFFFF:
            raise ValueError("recolour: palette and hue are 16-bit values (%d, %d)" % (n, hue))
        return _lib.recolour(index, 2, n << 16 | hue, None)
    colours = numpy.ascontiguousarray(numpy.asarray(palette))
    if colours.dtype != numpy.uint8 or colours.shape != (256, 3):
        raise ValueError("recolour: a palette number, name or (256, 3) uint8 table, "
                         "not %s of %s" % (colours.shape, colours.dtype))
    return _lib.recolour(index, 1, 0, colours)


def palette(n, hue=0):
    """Colour table (256, 3) uint8 of predefined palette n (number or name),
    shifted by hue degrees (360: the grey ramp)."""
    return _lib.palette_table(_palette_number(n), _int32(hue, "hue"))


def presets():
    """Names of the preset files in PRESET_DIR."""
    try:
        names = os.listdir(PRESET_DIR)
    except OSError:
        return []
    return sorted(n[:-len(".preset")] for n in names if n.endswith(".preset"))


def preset(name, force=False):
    """Reads a preset file as q32tex does and returns render()'s keyword
    arguments: the fields it names and palette or keys.  name is a file or
    the name of a preset of PRESET_DIR ("marble").  Values outside the
    options dialog's ranges raise ValueError unless force is true.  A
    "seed = N" line comes back as seed (q32RenderRect's seed, 0 ... MAX_SEED); a
    "size = WxH" line is checked but not returned (render takes the size as
    its first argument)."""
    path = name
    if os.path.sep not in name and not name.endswith(".preset"):
        path = os.path.join(PRESET_DIR, name + ".preset")
    with open(path, "rb") as f:
        text = f.read((1 << 20) + 1)
    if len(text) > 1 << 20:
        raise ValueError("%s: larger than 1 MiB" % path)
    out, keys, palette_given, seed = {}, [], False, 0
    for number, line in enumerate(text.decode("utf-8", "replace").splitlines(), start=1):
        where = "%s:%d" % (path, number)
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        field, eq, value = line.partition("=")
        field, value = field.strip(), value.strip()
        if not eq:
            raise ValueError("%s: expected 'field = value'" % where)
        if field == "key":
            keys.append(_preset_key(value, force, where))
        elif field == "palette":
            out["palette"] = _preset_palette(value, force, where)
            palette_given = True
        elif field == "seed":
            if not (value.isdigit() and value.isascii() and int(value) <= _tables.MAX_SEED):
                raise ValueError("%s: '%s' is not a seed (0 ... %d)"
                                 % (where, value, _tables.MAX_SEED))
            seed = int(value)
        elif field == "size":
            _preset_size(value, where)
        else:
            name_ = field if field in _RANGES else _OPTIONS.get(field)
            if name_ is None:
                raise ValueError("%s: unknown field '%s'" % (where, field))
            out[name_] = _preset_value(name_, value, force, where)
    if keys and palette_given:
        raise ValueError("%s: give either 'palette' or 'key' lines, not both" % path)
    if keys:
        out["keys"] = keys
    if seed:
        out["seed"] = seed
    return out


def _preset_size(text, where):
    width, x, height = text.lower().partition("x")
    try:
        sides = (_preset_int(width.strip(), where), _preset_int(height.strip(), where))
    except ValueError:
        sides = ()
    if not x or len(sides) != 2 or not all(1 <= s <= _tables.MAX_SIDE for s in sides):
        raise ValueError("%s: '%s' is not a size WIDTHxHEIGHT of 1 ... %d each"
                         % (where, text, _tables.MAX_SIDE))
    return sides


def _preset_int(text, where):
    body = text[1:] if text[:1] in "+-" else text
    if not body.isdigit() or not body.isascii():
        raise ValueError("%s: '%s' is not a whole number" % (where, text))
    value = int(text)
    if not _INT32[0] <= value <= _INT32[1]:
        raise ValueError("%s: '%s' is not a whole number" % (where, text))
    return value


def _ranged(value, lo, hi, force, where):
    if not force and not lo <= value <= hi:
        raise ValueError("%s: %d is out of range %d..%d" % (where, value, lo, hi))
    return value


def _preset_value(name, text, force, where):
    if name == "noiseType" and text in NOISE_TYPES:
        return NOISE_TYPES[text]
    if name == "backImage" and _fold(text) in _PATTERN_FOLDED:
        return _PATTERN_FOLDED[_fold(text)]
    return _ranged(_preset_int(text, where), *_RANGES[name], force, where)


def _preset_palette(text, force, where):
    try:
        value = _preset_int(text, where)
    except ValueError:
        n = _PALETTE_FOLDED.get(_fold(text))
        if n is None:
            raise ValueError("%s: '%s' is neither a palette number nor a palette name"
                             % (where, text)) from None
        return n
    return _ranged(value, 1, len(PALETTES), force, where)


def _preset_key(text, force, where):
    level, colon, rgb = text.partition(":")
    parts = [p.strip() for p in rgb.split(",")]
    if not colon or len(parts) != 3:
        raise ValueError("%s: '%s' is not a key LEVEL:R,G,B" % (where, text))
    level = _preset_int(level.strip(), where)
    _ranged(level, 0, 255, force, where)
    colours = [_preset_int(p, where) for p in parts]
    for c in colours:
        if not 0 <= c <= 255:
            raise ValueError("%s: colour %d is out of range 0..255" % (where, c))
    return (level, *colours)
