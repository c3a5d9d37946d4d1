"""The installed Python package against the installed q32tex: the same
records, presets, masks, seamless sizes, checks and messages give the same
bytes and words.  Needs PYTHONPATH at the package's folder and Q32TEX naming
the installed tool (or q32tex on PATH)."""

import json
import os
import shutil
import signal
import subprocess
import threading

import numpy
import pytest

import images
import q32txtur

Q32TEX = os.environ.get("Q32TEX") or shutil.which("q32tex")


def q32tex(tmp_path, *args, index=False, table=False):
    """q32tex render's image (and index image and table) of the options."""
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


FORCE_HINT = " (force=True passes it on)"


def q32tex_error(tmp_path, *args):
    """q32tex's message for options it refuses, without "q32tex: " and the
    hint at --force."""
    run = subprocess.run([Q32TEX, "render", *args, "-o", str(tmp_path / "no.png")],
                         capture_output=True, text=True)
    assert run.returncode in (1, 2) and not (tmp_path / "no.png").exists()
    return run.stderr.strip().replace("q32tex: ", "", 1).replace(" (--force passes it on)", "")


def refused(call, message, forced):
    """call raises ValueError with q32tex's message, and the hint at
    force=True where forced() then succeeds."""
    with pytest.raises(ValueError) as e:
        call()
    try:
        forced()
        hint = FORCE_HINT
    except (ValueError, q32txtur.Error):
        hint = ""
    assert str(e.value) == message + hint


KEYS = [(0, 0, 0, 64), (128, 255, 128, 0), (255, 255, 255, 255)]

# (render arguments, q32tex options); sizes are not square, so that a
# swapped width and height shows; the tiles of some are shorter than the
# image, so that threads copy rows.
RECORDS = [
    ({}, []),
    ({"palette": "oak", "noise": "turbulence", "amplitude": 120, "pattern": "none"},
     ["--palette", "oak", "--noise", "turbulence", "--amplitude", "120", "--pattern", "0"]),
    ({"keys": KEYS, "hue": 0, "noiseType": 0, "x_size": 8, "ySize": 4, "maxRandom": 4},
     ["--keys", "0:0,0,64/128:255,128,0/255:255,255,255", "--hue", "0", "--noise", "gradient",
      "--x-size", "8", "--y-size", "4", "--max-random", "4"]),
    ({"palette": 14, "noiseType": 1, "hiFreq": 3, "dnoiseFact": 40, "xyzCoor": 10,
      "pattern": "squares", "betterQuality": 0},
     ["--palette", "14", "--noise", "diff", "--hi-freq", "3", "--dnoise-fact", "40",
      "--xyz-coor", "10", "--pattern", "12", "--better-quality", "0"]),
    ({"palette": 31, "noiseType": 3, "xSize": 4, "ySize": 3, "amplitude": 150, "hiFreq": 2},
     ["--palette", "31", "--noise", "emboss", "--x-size", "4", "--y-size", "3",
      "--amplitude", "150", "--hi-freq", "2"]),
    ({"amplitude": 1000, "noise": 2, "maxRandom": 300, "force": True},
     ["--force", "--amplitude", "1000", "--noise", "2", "--max-random", "300"]),
]


@pytest.mark.parametrize("kwargs, options", RECORDS)
def test_render_equals_q32tex(tmp_path, kwargs, options):
    image, index, table = q32tex(tmp_path, "--size", "97x61", *options, index=True, table=True)
    for threads in (1, 8):
        texture = q32txtur.render((97, 61), index=True, table=True, threads=threads, **kwargs)
        assert texture.image.shape == (61, 97, 3) and texture.image.dtype == numpy.uint8
        assert texture.image.tobytes() == image.tobytes()
        assert texture.index.tobytes() == index.tobytes()
        assert texture.table.tobytes() == table.tobytes()
    assert q32txtur.render("97x61", **kwargs).tobytes() == image.tobytes()


@pytest.mark.parametrize("name", ["marble", "wood", "lava", "bricks"])
def test_presets_as_q32tex_reads_them(tmp_path, name):
    assert name in q32txtur.presets()
    image = q32tex(tmp_path, "--preset", name, "--size", "120x80")
    assert q32txtur.render((120, 80), preset=name).tobytes() == image.tobytes()
    assert q32txtur.render((120, 80), **q32txtur.preset(name)).tobytes() == image.tobytes()


def test_preset_lines_as_q32tex_reads_them(tmp_path):
    # Names of palettes and patterns, a seed and a size in q32tex's syntax.
    path = tmp_path / "named.preset"
    path.write_text("palette = tigers-eye\nnoise = turbulence\nbackImage = radial\n"
                    "amplitude = 100\nxSize = 8\nySize = 8\nsize = 64X32\n")
    image = q32tex(tmp_path, "--preset", str(path))
    kwargs = q32txtur.preset(path)
    assert kwargs["backImage"] == 5 and kwargs["palette"] == 42 and kwargs["size"] == (64, 32)
    assert image.shape == (32, 64, 3) and "seed" not in kwargs
    assert q32txtur.render(**kwargs).tobytes() == image.tobytes()
    assert q32txtur.render(preset=path).tobytes() == image.tobytes()
    # A seed line: the record q32tex renders.
    seeded = tmp_path / "seeded.preset"
    seeded.write_text(path.read_text() + "seed = 2\n")
    assert q32txtur.preset(seeded)["seed"] == 2
    assert q32txtur.render(preset=seeded).tobytes() == q32tex(
        tmp_path, "--preset", str(seeded)).tobytes()
    # The size given replaces the preset's, as --size does.
    smaller = q32tex(tmp_path, "--preset", str(path), "--size", "20x10")
    assert q32txtur.render((20, 10), preset=str(path)).tobytes() == smaller.tobytes()


@pytest.mark.parametrize("text", [
    "xSize = 101\n",
    "hue = twelve\n",
    "colour = 3\n",
    "palette = 3\nkey = 0:0,0,0\n",
    "key = 0:0,0\n",
    "key = 0:0,0,300\n",
    "palette = 54\n",
    "size = 64 x 32\n",
    "just words\n",
])
def test_bad_presets_as_q32tex(tmp_path, text):
    path = tmp_path / "bad.preset"
    path.write_text(text)
    message = q32tex_error(tmp_path, "--preset", str(path))
    refused(lambda: q32txtur.preset(str(path)), message,
            lambda: q32txtur.preset(str(path), force=True))
    refused(lambda: q32txtur.render((8, 8), preset=path), message,
            lambda: q32txtur.render((8, 8), preset=path, force=True))
    if text.startswith("xSize"):
        assert q32txtur.preset(str(path), force=True)["xSize"] == 101


def test_preset_names_and_types(tmp_path):
    with pytest.raises(TypeError, match="a preset name or a path, not None"):
        q32txtur.preset(None)
    with pytest.raises(FileNotFoundError, match="shipped: agate, aurora"):
        q32txtur.preset("nope")
    assert q32txtur.preset("marble.preset") == q32txtur.preset("marble")


# (render arguments, q32tex options): refused alike, with q32tex's words
# naming the argument as given.
REFUSED = [
    ({"amplitude": 1000}, ["--amplitude", "1000"]),
    ({"maxRandom": 0}, ["--max-random", "0"]),
    ({"pattern": "plaid"}, ["--pattern", "plaid"]),
    ({"noise": "plasma"}, ["--noise", "plasma"]),
    ({"hue": 361}, ["--hue", "361"]),
    ({"keys": [(300, 0, 0, 0)]}, ["--keys", "300:0,0,0"]),
    ({"keys": [(0, 0, 0, 300)]}, ["--keys", "0:0,0,300"]),
    ({"palette": "plaid"}, ["--palette", "plaid"]),
    ({"size": (0, 8)}, ["--size", "0x8"]),
    ({"size": "64 x 32"}, ["--size", "64 x 32"]),
    ({"seamless": True, "size": (97, 64), "noise": 2, "pattern": 0, "maxRandom": 8,
      "x_size": 4, "y_size": 4},
     ["--seamless", "--size", "97x64", "--noise", "2", "--pattern", "0", "--max-random", "8",
      "--x-size", "4", "--y-size", "4"]),
    ({"seamless": "repeat", "size": (100, 100), "noise": 2, "pattern": 0, "maxRandom": 8,
      "x_size": 4, "y_size": 4},
     ["--seamless=repeat", "--size", "100x100", "--noise", "2", "--pattern", "0",
      "--max-random", "8", "--x-size", "4", "--y-size", "4"]),
    ({"seed": 3, "noise": 2, "amplitude": 0, "pattern": 0, "x_size": 8, "y_size": 8},
     ["--seed", "3", "--noise", "2", "--amplitude", "0", "--pattern", "0", "--x-size", "8",
      "--y-size", "8"]),
    ({"seamless": True}, ["--seamless"]),
]


@pytest.mark.parametrize("kwargs, options", REFUSED)
def test_refused_as_q32tex(tmp_path, kwargs, options):
    name = next(iter(kwargs))
    message = q32tex_error(tmp_path, *options).replace(options[0].split("=")[0] + ":",
                                                       name + ":", 1)
    refused(lambda: q32txtur.render(**kwargs), message,
            lambda: q32txtur.render(force=True, **kwargs))


@pytest.mark.parametrize("kwargs, options, code", [
    ({"maxRandom": 0, "noise": 2}, ["--max-random", "0", "--noise", "2"], 6013),
    ({"xSize": -1}, ["--x-size", "-1"], 6012),
])
def test_nothing_rendered_says_why(tmp_path, kwargs, options, code):
    message = q32tex_error(tmp_path, "--force", *options)
    with pytest.raises(q32txtur.Error) as e:
        q32txtur.render((16, 16), force=True, **kwargs)
    assert e.value.code == code and str(e.value) == "%s (error %d)" % (message, code)


def test_size_beyond_the_image_limit():
    with pytest.raises(q32txtur.Error, match="30000x30000: the texture is larger than") as e:
        q32txtur.render((30000, 30000))
    assert e.value.code == q32txtur.TOO_LARGE


@pytest.mark.parametrize("kwargs, options", [
    ({"palette": 3}, ["--palette", "3"]),
    ({"palette": 3, "noiseType": 2, "maxRandom": 8}, ["--palette", "3", "--noise", "2",
                                                       "--max-random", "8"]),
    ({"palette": 9, "noise": "emboss", "xSize": 5}, ["--palette", "9", "--noise", "emboss",
                                                      "--x-size", "5"]),
])
def test_masks_as_q32tex_writes_them(tmp_path, kwargs, options):
    mask = numpy.zeros((50, 70), numpy.uint8)
    mask[10:40, 5:60] = 255
    mask[20:30, 20:30] = 0
    mask[12, 7] = 1
    images.write_png(str(tmp_path / "mask.png"), mask)
    alpha, index = q32tex(tmp_path, "--mask", str(tmp_path / "mask.png"), *options, index=True)
    black = q32tex(tmp_path, "--mask", str(tmp_path / "mask.png"), "--mask-fill", "black",
                   *options)
    assert alpha.shape == (50, 70, 4) and black.shape == (50, 70, 3)
    for threads in (1, 8):
        texture = q32txtur.render(mask=mask, index=True, threads=threads, **kwargs)
        assert texture.image.tobytes() == alpha.tobytes()
        assert texture.index.tobytes() == index.tobytes()
        assert q32txtur.render(mask=mask != 0, mask_fill="black", threads=threads,
                               **kwargs).tobytes() == black.tobytes()


def test_mask_errors():
    with pytest.raises(ValueError, match="differs from the mask's 50x70"):
        q32txtur.render((70, 50), mask=numpy.zeros((70, 50), numpy.uint8))
    with pytest.raises(ValueError, match="uint8 or bool"):
        q32txtur.render(mask=numpy.zeros((4, 4), numpy.float32))
    with pytest.raises(ValueError, match="mask: 0x4 is out of range 1..65535"):
        q32txtur.render(mask=numpy.zeros((4, 0), numpy.uint8))
    with pytest.raises(ValueError, match="mask_fill goes with mask"):
        q32txtur.render((4, 4), mask_fill="black")
    with pytest.raises(ValueError, match="neither alpha nor black"):
        q32txtur.render(mask=numpy.ones((4, 4), numpy.uint8), mask_fill="white")


@pytest.mark.parametrize("mode, options", [
    (True, ["--preset", "clouds"]),
    (True, ["--noise", "2", "--pattern", "0", "--max-random", "8", "--x-size", "12", "--y-size",
            "5"]),
    (True, ["--noise", "2", "--pattern", "0", "--x-size", "4", "--y-size", "4", "--size",
            "96x96"]),
    ("repeat", ["--noise", "2", "--pattern", "0", "--max-random", "8", "--x-size", "4",
                "--y-size", "4", "--size", "96x64"]),
    (True, ["--noise", "0", "--pattern", "9", "--max-random", "8", "--x-size", "4", "--y-size",
            "4", "--size", "96x64"]),
])
def test_seamless_as_q32tex(tmp_path, mode, options):
    image = q32tex(tmp_path, "--seamless=repeat" if mode == "repeat" else "--seamless", *options)
    kwargs = {}
    for option, value in zip(options[::2], options[1::2]):
        kwargs[option[2:].replace("-", "_")] = value
    texture = q32txtur.render(seamless=mode, **kwargs)
    assert texture.tobytes() == image.tobytes() and texture.shape == image.shape
    # It tiles: 2 x 2 copies are the texture of twice the size, with the
    # period seamless chose.
    h, w = texture.shape[:2]
    size = kwargs.pop("size", None)
    period = q32txtur.info(size, seamless=mode, **kwargs)["seamless"]["maxRandom"]
    kwargs.pop("max_random", None)
    assert (q32txtur.tile(texture, (2, 2)) == q32txtur.render(
        (2 * w, 2 * h), maxRandom=period, force=True, **kwargs)).all()


def test_seeds():
    record = dict(noise=2, pattern=0, maxRandom=8, xSize=6, ySize=6, amplitude=100)
    base = q32txtur.render((96, 64), **record)
    assert (q32txtur.render((96, 64), seed=0, **record) == base).all()
    seeded = [q32txtur.render((96, 64), seed=s, threads=t, **record)
              for s, t in ((1, 1), (1, 8), (2, 3), (2 ** 32 - 1, 8))]
    assert (seeded[0] == seeded[1]).all() and (seeded[2] == q32txtur.render(
        (96, 64), seed=2, **record)).all()
    assert not (seeded[0] == base).all() and not (seeded[0] == seeded[2]).all()
    assert not (seeded[3] == base).all()
    emboss = dict(noise="emboss", amplitude=100, xSize=4, ySize=4)
    assert not (q32txtur.render((64, 48), seed=5, **emboss) ==
                q32txtur.render((64, 48), **emboss)).all()
    with pytest.raises(ValueError, match="out of range 0..4294967295"):
        q32txtur.render((8, 8), seed=-1)


@pytest.mark.parametrize("kwargs", [
    {"noise": "turbulence", "amplitude": 90, "pattern": 0},
    {"noise": "gradient", "maxRandom": 6, "xSize": 9, "ySize": 3},
    {"noise": "emboss", "amplitude": 120, "xSize": 3},
    {"noise": "diff", "pattern": "grid", "mask": numpy.tri(40, 64, dtype=numpy.uint8)},
])
def test_heights_hold_the_index(kwargs):
    texture = q32txtur.render((64, 40), index=True, height=True, threads=4, **kwargs)
    assert texture.height.dtype == numpy.float32 and texture.height.shape == (40, 64)
    assert ((texture.height >= 0) & (texture.height < 1)).all()
    assert (numpy.floor(texture.height * 256).astype(numpy.int32) == texture.index).all()
    if kwargs["noise"] != "emboss":  # the noise paths keep the fraction
        assert (texture.height * 256 != numpy.floor(texture.height * 256)).any()


@pytest.mark.parametrize("options", [
    [],
    ["--preset", "marble", "--size", "512x256"],
    ["--preset", "clouds", "--size", "100x100"],
    ["--noise", "emboss", "--hi-freq", "4", "--keys", "0:1,2,3/255:4,5,6"],
    ["--noise", "turbulence", "--pattern", "14", "--palette", "jade", "--hue", "20"],
])
def test_info_is_q32tex_info(options):
    tool = json.loads(subprocess.run([Q32TEX, "info", "--json", *options], capture_output=True,
                                     text=True, check=True).stdout)
    kwargs = {}
    for option, value in zip(options[::2], options[1::2]):
        kwargs[option[2:].replace("-", "_")] = value
    assert q32txtur.info(**kwargs) == tool


def test_progress_rises_on_the_calling_thread():
    caller, seen = threading.get_ident(), []

    def progress(percent):
        seen.append((percent, threading.get_ident()))
        return True

    q32txtur.render((600, 400), noise=2, maxRandom=64, xSize=10, ySize=10, pattern=0,
                    threads=8, progress=progress)
    percents = [p for p, _ in seen]
    assert percents == sorted(set(percents)) and percents[-1] == 100 and percents[0] >= 1
    assert all(t == caller for _, t in seen)


def test_cancel_raises_error_5200():
    with pytest.raises(q32txtur.Error) as e:
        q32txtur.render((600, 400), noise=2, threads=4, progress=lambda percent: percent < 30)
    assert e.value.code == q32txtur.CANCELLED

    class Stop(Exception):
        pass

    def progress(percent):
        raise Stop()

    with pytest.raises(Stop):
        q32txtur.render((600, 400), progress=progress)


def test_ctrl_c_cancels_within_one_report():
    seen, sent = [], []

    def progress(percent):
        seen.append(percent)
        if percent >= 5 and not sent:
            sent.append(len(seen))
            os.kill(os.getpid(), signal.SIGINT)
        return True

    record = dict(noise=2, maxRandom=128, xSize=16, ySize=16, hiFreq=8, amplitude=100, pattern=0)
    with pytest.raises(KeyboardInterrupt):
        q32txtur.render((2048, 2048), threads=2, progress=progress, **record)
    assert sent and len(seen) <= sent[0] + 1 and seen[-1] < 100
    # With no callable of the caller's, the polls cancel.
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        q32txtur.render((4096, 4096), threads=1, **dict(record, maxRandom=256))
    timer.join()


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


def test_recolour():
    kwargs = {"betterQuality": 0, "noiseType": 2, "amplitude": 90, "backImage": 0}
    texture = q32txtur.render((64, 40), index=True, table=True, palette=9, hue=0, **kwargs)
    # With betterQuality 0 every pixel is its index's table entry.
    assert (q32txtur.recolour(texture.index, 9, 0) == texture.image).all()
    assert (q32txtur.recolour(texture.index, texture.table) == texture.image).all()
    assert (q32txtur.recolour(texture.index, "granite") == texture.image).all()
    other = q32txtur.render((64, 40), palette="jade", hue=200, **kwargs)
    assert (q32txtur.recolour(texture.index, "jade", 200) == other).all()
    grey = q32txtur.recolour(texture.index, 48)
    assert all((grey[:, :, c] == texture.index).all() for c in range(3))
    with pytest.raises(ValueError, match=r"hue: 400 is out of range 0..360 \(force=True"):
        q32txtur.recolour(texture.index, 9, 400)
    assert (q32txtur.recolour(texture.index, 9, 400 + 65536, force=True) ==
            q32txtur.recolour(texture.index, 9, 400, force=True)).all()
    with pytest.raises(ValueError, match="hue goes with a palette"):
        q32txtur.recolour(texture.index, texture.table, 20)


@pytest.mark.parametrize("n", [0, 54, 65535, -1, "54"])
def test_palette_numbers_without_a_palette(n):
    # recolour, render and palette refuse them alike.
    calls = [lambda: q32txtur.recolour(numpy.zeros((2, 2), numpy.uint8), n),
             lambda: q32txtur.render((4, 4), palette=n), lambda: q32txtur.palette(n)]
    messages = set()
    for call in calls:
        with pytest.raises(q32txtur.Error) as e:
            call()
        messages.add(str(e.value))
    assert messages == {"palette: there is no palette %d (1..53)" % int(n)}


def test_palette_tables():
    assert (q32txtur.palette(48, 0) == numpy.arange(256, dtype=numpy.uint8)[:, None]).all()
    assert (q32txtur.palette("grey ramp", 120) == q32txtur.palette(48)).all()
    assert (q32txtur.palette(5, 360) == numpy.arange(256)[:, None]).all()
    assert list(q32txtur.PALETTES.items())[:2] == [("Sky", 1), ("Pale wood", 2)]
    assert len(q32txtur.PALETTES) == 53 and q32txtur.PALETTES["Abyss"] == 53
    with pytest.raises(ValueError, match="neither a palette number nor a palette name"):
        q32txtur.palette("plaid")


def test_numpy_integers_wherever_ints_are():
    i = numpy.int64
    keys = numpy.array(KEYS, numpy.int32)
    kwargs = dict(palette=numpy.int16(7), xSize=numpy.uint8(6), hue=i(30), seed=numpy.uint32(9),
                  threads=i(2), amplitude=numpy.int32(100))
    assert (q32txtur.render((i(40), numpy.int32(30)), **kwargs) ==
            q32txtur.render((40, 30), palette=7, xSize=6, hue=30, seed=9, threads=2,
                            amplitude=100)).all()
    assert (q32txtur.render((8, 8), keys=keys) == q32txtur.render((8, 8), keys=KEYS)).all()
    index = numpy.zeros((3, 5), numpy.uint8)
    assert (q32txtur.recolour(index, i(9), numpy.int8(10)) == q32txtur.recolour(index, 9, 10)).all()
    assert (q32txtur.palette(i(3), i(40)) == q32txtur.palette(3, 40)).all()
    assert q32txtur.tile(index, (i(2), numpy.int16(3))).shape == (9, 10)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"colour": 3}, TypeError, "unexpected keyword argument 'colour'"),
    ({"xSize": 3, "x_size": 4}, TypeError, "xSize given twice"),
    ({"hue": 1.5}, TypeError, "whole number or a name, not 1.5"),
    ({"hue": True}, TypeError, "whole number or a name, not True"),
    ({"hue": 1 << 31}, ValueError, "not a 32-bit value"),
    ({"palette": 3, "keys": KEYS}, ValueError, "use one"),
    ({"keys": [(0, 0, 0)]}, ValueError, r"level, r, g, b\), not \(0, 0, 0\)"),
    ({"keys": []}, ValueError, "at least one key"),
    ({"size": 8}, TypeError, "width, height"),
    ({"threads": 0}, ValueError, "threads: 0 is out of range 1..256"),
    ({"progress": 3}, TypeError, "callable"),
])
def test_bad_arguments(kwargs, error, text):
    with pytest.raises(error, match=text):
        q32txtur.render(**dict({"size": (8, 8)}, **kwargs))


def test_tile_as_q32tex(tmp_path):
    texture = q32txtur.render((30, 20), preset="wood")
    subprocess.run([Q32TEX, "render", "--preset", "wood", "--size", "30x20", "-o",
                    str(tmp_path / "one.png")], check=True)
    subprocess.run([Q32TEX, "tile", str(tmp_path / "one.png"), "--times", "3x2", "-o",
                    str(tmp_path / "tiled.png")], check=True)
    tiled = images.read_png(str(tmp_path / "tiled.png"))
    assert q32txtur.tile(texture, (3, 2)).tobytes() == tiled.tobytes()
    assert q32txtur.tile(texture, "3x2").tobytes() == tiled.tobytes()
    assert q32txtur.tile(texture[:, :, 0]).shape == (40, 60)
    with pytest.raises(ValueError, match="times: 90000x20 is larger than an image can be"):
        q32txtur.tile(texture, (3000, 1))


def test_tables_docs_and_names(tmp_path):
    tool = " ".join(subprocess.run([Q32TEX, "render", "--help"], capture_output=True, text=True,
                                   check=True).stdout.split())
    doc = " ".join(q32txtur.render.__doc__.split())
    assert tuple(q32txtur.FIELD_HELP) == q32txtur.FIELDS == tuple(q32txtur.DEFAULTS)
    for p in q32txtur.PARAMS:
        assert p.meaning and ": " + p.meaning in tool, p.name
        assert "--%s N" % p.option in tool or p.name in ("noiseType", "backImage")
        assert "%s: %d ... %d, default %d: %s." % (
            p.name, p.min, p.max, q32txtur.DEFAULTS[p.name], p.meaning) in doc
        assert q32txtur.FIELD_RANGES[p.name] == (p.min, p.max)
    assert list(q32txtur.DEFAULTS.values()) == [1, 3, 1, 1, 1, 50, 0, 2, 0, 0, 50, 40, 40, 9]
    assert q32txtur.PATTERNS["grid"] == 9 and q32txtur.NOISE_TYPES["emboss"] == 3
    assert all(hasattr(q32txtur, name) for name in q32txtur.__all__)
    assert os.path.isfile(os.path.join(os.path.dirname(q32txtur.__file__), "py.typed"))


@pytest.mark.parametrize("options", [
    ["--noise", "2", "--amplitude", "120", "--pattern", "0", "--x-size", "8", "--y-size", "8",
     "--seed", "7"],
    ["--noise", "3", "--amplitude", "100", "--x-size", "4", "--y-size", "4", "--seed", "11"],
    ["--noise", "1", "--amplitude", "100", "--x-size", "6", "--y-size", "6", "--seed",
     "4294967295"],
])
def test_seed_as_q32tex(tmp_path, options):
    image = q32tex(tmp_path, *options, "--size", "96x64")
    kwargs = {o[2:].replace("-", "_"): v for o, v in zip(options[::2], options[1::2])}
    kwargs["seed"] = int(kwargs["seed"])
    assert q32txtur.render((96, 64), **kwargs).tobytes() == image.tobytes()


@pytest.mark.parametrize("size, extra, kwargs", [
    # A seamless texture: the differences wrap across the edges.
    ("128x128", ["--seamless"], {"seamless": True}),
    # An image that is not whole tiles: they stop at the border.
    ("90x70", ["--normal-y", "down", "--normal-strength", "3"],
     {"normal_y": "down", "normal_strength": 3}),
])
def test_normal_map_as_q32tex(tmp_path, size, extra, kwargs):
    record = ["--noise", "2", "--amplitude", "120", "--pattern", "0", "--x-size", "16",
              "--y-size", "16"]
    normal = str(tmp_path / "normal.png")
    subprocess.run([Q32TEX, "render", *record, "--size", size, *extra, "--normal", normal, "-o",
                    str(tmp_path / "tool.png")], check=True)
    fields = {o[2:].replace("-", "_"): v for o, v in zip(record[::2], record[1::2])}
    texture = q32txtur.render(size, normal=True, **fields, **kwargs)
    assert texture.height is None and texture.normal.dtype == numpy.uint8
    assert texture.normal.tobytes() == images.read_png(normal).tobytes()


def test_flat_records_warn_as_q32tex():
    with pytest.warns(UserWarning, match="amplitude 0 .* \\(--amplitude changes it\\)"):
        q32txtur.render((8, 8), noise=2, pattern=0)
