"""The installed Python package against the installed q32tex: the same
records give the same bytes.  Needs PYTHONPATH at the package's folder and
Q32TEX naming the installed tool (or q32tex on PATH)."""

import os
import shutil
import subprocess
import threading

import numpy
import pytest

import images
import q32txtur

Q32TEX = os.environ.get("Q32TEX") or shutil.which("q32tex")


def q32tex(tmp_path, *args, index=False, table=False):
    out = str(tmp_path / "tool.png")
    extra = []
    if index:
        extra += ["--index", str(tmp_path / "tool-index.png")]
    if table:
        extra += ["--table", str(tmp_path / "tool.tab")]
    subprocess.run([Q32TEX, "render", *args, "-o", out, *extra], check=True)
    result = [images.read_png(out)]
    if index:
        result.append(images.read_png(str(tmp_path / "tool-index.png")))
    if table:
        result.append(numpy.fromfile(str(tmp_path / "tool.tab"), numpy.uint8).reshape(256, 3))
    return result[0] if len(result) == 1 else result


KEYS = [(0, 0, 0, 64), (128, 255, 128, 0), (255, 255, 255, 255)]

# (python render arguments, q32tex options); sizes are not square, so that a
# swapped width and height shows.
RECORDS = [
    ({}, []),
    ({"palette": "oak", "noiseType": "turbulence", "amplitude": 120, "backImage": 0},
     ["--palette", "oak", "--noise", "turbulence", "--amplitude", "120", "--pattern", "0"]),
    ({"keys": KEYS, "hue": 0, "noiseType": 0, "xSize": 8, "ySize": 4, "maxRandom": 16},
     ["--keys", "0:0,0,64/128:255,128,0/255:255,255,255", "--hue", "0", "--noise", "gradient",
      "--x-size", "8", "--y-size", "4", "--max-random", "16"]),
    ({"palette": 14, "noiseType": 1, "hiFreq": 3, "dnoiseFact": 40, "xyzCoor": 10,
      "backImage": 12, "betterQuality": 0},
     ["--palette", "14", "--noise", "diff", "--hi-freq", "3", "--dnoise-fact", "40",
      "--xyz-coor", "10", "--pattern", "12", "--better-quality", "0"]),
    ({"palette": 31, "noiseType": 3, "xSize": 4, "ySize": 3, "amplitude": 150, "hiFreq": 2},
     ["--palette", "31", "--noise", "emboss", "--x-size", "4", "--y-size", "3",
      "--amplitude", "150", "--hi-freq", "2"]),
]


@pytest.mark.parametrize("kwargs, options", RECORDS)
def test_render_equals_q32tex(tmp_path, kwargs, options):
    size = (97, 61)
    texture = q32txtur.render(size, index=True, table=True, **kwargs)
    image, index, table = q32tex(tmp_path, "--size", "97x61", *options, index=True, table=True)
    assert texture.image.shape == (61, 97, 3) and texture.image.dtype == numpy.uint8
    assert texture.image.tobytes() == image.tobytes()
    assert texture.index.tobytes() == index.tobytes()
    assert texture.table.tobytes() == table.tobytes()
    assert q32txtur.render(size, **kwargs).tobytes() == image.tobytes()


@pytest.mark.parametrize("name", ["marble", "wood", "lava", "bricks"])
def test_presets_load_as_q32tex_loads_them(tmp_path, name):
    assert name in q32txtur.presets()
    path = os.path.join(q32txtur.PRESET_DIR, name + ".preset")
    image = q32tex(tmp_path, "--preset", path, "--size", "120x80")
    assert q32txtur.render((120, 80), **q32txtur.preset(name)).tobytes() == image.tobytes()


def test_preset_lines_as_q32tex_reads_them(tmp_path):
    # Names of palettes and patterns and a size, as q32tex writes them.
    path = tmp_path / "named.preset"
    path.write_text("palette = tigers-eye\nnoise = turbulence\nbackImage = radial\n"
                    "amplitude = 100\nsize = 64x32\n")
    image = q32tex(tmp_path, "--preset", str(path))
    kwargs = q32txtur.preset(str(path))
    assert kwargs["backImage"] == 5 and kwargs["palette"] == 42
    assert image.shape == (32, 64, 3)
    assert q32txtur.render((64, 32), **kwargs).tobytes() == image.tobytes()
    # A seed is q32RenderRect's, not a field: it comes back as it is.
    path.write_text("seed = 4294967295\n")
    kwargs = q32txtur.preset(str(path))
    assert kwargs["seed"] == 4294967295 and "xyzCoor" not in kwargs


@pytest.mark.parametrize("kwargs, options", [
    ({"palette": 3}, ["--palette", "3"]),
    ({"palette": 3, "noiseType": 2, "maxRandom": 8}, ["--palette", "3", "--noise", "2",
                                                       "--max-random", "8"]),
])
def test_mask_as_q32tex(tmp_path, kwargs, options):
    mask = numpy.zeros((50, 70), numpy.uint8)
    mask[10:40, 5:60] = 255
    mask[20:30, 20:30] = 0
    images.write_png(str(tmp_path / "mask.png"), mask)
    image = q32tex(tmp_path, "--mask", str(tmp_path / "mask.png"), *options)
    masked = q32txtur.render((70, 50), mask=mask, **kwargs)
    # q32tex adds the mask as the alpha channel to the library's colours.
    assert image.shape == (50, 70, 4)
    assert masked.tobytes() == image[:, :, :3].tobytes()
    assert (image[:, :, 3] == numpy.where(mask != 0, 255, 0)).all()
    whole = q32txtur.render((70, 50), **kwargs)
    assert (masked[mask != 0] == whole[mask != 0]).all()
    if kwargs.get("noiseType") == 2:
        # The noise path computes the first tile (8 x 8) whole and leaves
        # every other pixel under a 0 of the mask black.
        outside = mask == 0
        outside[:8, :8] = False
        assert outside.any() and not masked[outside].any()


def test_mask_errors():
    with pytest.raises(ValueError, match="shape"):
        q32txtur.render((70, 50), mask=numpy.zeros((70, 50), numpy.uint8))
    with pytest.raises(ValueError, match="uint8"):
        q32txtur.render((4, 4), mask=numpy.zeros((4, 4), numpy.float32))


def test_recolour():
    kwargs = {"betterQuality": 0, "noiseType": 2, "amplitude": 90, "backImage": 0}
    texture = q32txtur.render((64, 40), index=True, table=True, palette=9, hue=0, **kwargs)
    # With betterQuality 0 every pixel is its index's table entry.
    assert (q32txtur.recolour(texture.index, 9, 0) == texture.image).all()
    assert (q32txtur.recolour(texture.index, texture.table) == texture.image).all()
    assert (q32txtur.recolour(texture.index, "granite") == texture.image).all()
    other = q32txtur.render((64, 40), palette="jade", hue=200, **kwargs)
    assert (q32txtur.recolour(texture.index, "jade", 200) == other).all()
    # Palette 48 is grey at every level; a number outside 1 ... 53 gives black.
    grey = q32txtur.recolour(texture.index, 48)
    assert all((grey[:, :, c] == texture.index).all() for c in range(3))
    assert not q32txtur.recolour(texture.index, 54).any()


def test_palette_tables():
    assert (q32txtur.palette(48, 0) == numpy.arange(256, dtype=numpy.uint8)[:, None]).all()
    assert (q32txtur.palette("grey ramp", 120) == q32txtur.palette(48)).all()
    ramp = q32txtur.palette(5, 360)
    assert (ramp == numpy.arange(256)[:, None]).all()
    assert list(q32txtur.PALETTES.items())[:2] == [("Sky", 1), ("Pale wood", 2)]
    assert len(q32txtur.PALETTES) == 53 and q32txtur.PALETTES["Abyss"] == 53
    for n in (0, 54, -1):
        with pytest.raises(q32txtur.Error) as e:
            q32txtur.palette(n)
        assert e.value.code == 0
    with pytest.raises(ValueError, match="no palette is named"):
        q32txtur.palette("plaid")


def test_field_help_is_q32tex_help():
    tool = " ".join(subprocess.run([Q32TEX, "render", "--help"], capture_output=True, text=True,
                                   check=True).stdout.split())
    doc = " ".join(q32txtur.render.__doc__.split())
    assert tuple(q32txtur.FIELD_HELP) == q32txtur.FIELDS
    for name, meaning in q32txtur.FIELD_HELP.items():
        assert meaning and ": " + meaning in tool, name
        assert "%s: %d ... %d, default %d: %s." % (
            name, *q32txtur._RANGES[name], q32txtur.DEFAULTS[name], meaning) in doc


def test_defaults_are_a_new_records():
    assert q32txtur.FIELDS == tuple(q32txtur.DEFAULTS)
    assert list(q32txtur.DEFAULTS.values()) == [1, 3, 1, 1, 1, 50, 0, 2, 0, 0, 50, 40, 40, 9]


@pytest.mark.parametrize("kwargs, code, words", [
    ({"keys": []}, 0, None),                          # no colour keys: renders nothing
    ({"maxRandom": 0, "noiseType": 2}, 0, None),      # refused period (noise paths)
    ({"xSize": -1}, 0, None),
    ({"size": (65536, 65536)}, q32txtur.NO_MEMORY, (100, 115)),  # 12 GiB destination
])
def test_library_errors_carry_the_code(kwargs, code, words):
    size = kwargs.pop("size", (16, 16))
    with pytest.raises(q32txtur.Error) as e:
        q32txtur.render(size, **kwargs)
    assert e.value.code == code
    if words:
        assert e.value.words[4:6] == words


@pytest.mark.parametrize("kwargs, error, text", [
    ({"colour": 3}, TypeError, "no record field"),
    ({"hue": 1.5}, TypeError, "whole number"),
    ({"hue": 1 << 31}, ValueError, "32-bit"),
    ({"noiseType": "plasma"}, ValueError, "none of"),
    ({"palette": 3, "keys": KEYS}, ValueError, "not both"),
    ({"keys": [(0, 0, 0)]}, ValueError, "level, r, g, b"),
    ({"keys": [(0, 0, 0, 256)]}, ValueError, "outside 0 ... 255"),
    ({"palette": "plaid"}, ValueError, "no palette is named"),
])
def test_bad_arguments(kwargs, error, text):
    with pytest.raises(error, match=text):
        q32txtur.render((8, 8), **kwargs)
    with pytest.raises(ValueError, match="at least 1"):
        q32txtur.render((0, 8))


@pytest.mark.parametrize("text, message", [
    ("xSize = 101\n", "out of range 0..100"),
    ("hue = twelve\n", "not a whole number"),
    ("colour = 3\n", "unknown field 'colour'"),
    ("palette = 3\nkey = 0:0,0,0\n", "not both"),
    ("key = 0:0,0\n", "not a key"),
    ("key = 0:0,0,300\n", "colour 300"),
    ("palette = 54\n", "out of range 1..53"),
    ("just words\n", "expected 'field = value'"),
])
def test_bad_presets(tmp_path, text, message):
    path = tmp_path / "bad.preset"
    path.write_text(text)
    with pytest.raises(ValueError, match=message):
        q32txtur.preset(str(path))
    if "out of range" in message:
        q32txtur.preset(str(path), force=True)


def test_renders_from_two_threads_at_once():
    records = [dict(palette=7, noiseType=2, hiFreq=6, amplitude=100, backImage=0),
               dict(palette=22, noiseType=1, hiFreq=4, dnoiseFact=30)]
    expected = [q32txtur.render((200, 150), **r) for r in records]
    results, errors = [[], []], []

    def work(i):
        try:
            for _ in range(4):
                results[i].append(q32txtur.render((200, 150), **records[i]))
        except Exception as e:  # reported below, with the thread's record
            errors.append((i, e))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for i in range(2):
        assert len(results[i]) == 4
        assert all((r == expected[i]).all() for r in results[i])
