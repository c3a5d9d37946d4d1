"""The Blender add-on inside Blender (blender.sh runs this suite in
`blender -b --factory-startup` after scripts/blender-install.sh): the images
it makes hold q32tex's bytes, rows bottom-up as Blender stores them; the
heights are exact floats; both stay packed in a saved .blend.  Needs Q32TEX
naming the tool."""

import os
import subprocess

import addon_utils
import bpy
import numpy
import pytest

import images
import q32txtur

Q32TEX = os.environ["Q32TEX"]


@pytest.fixture(scope="module", autouse=True)
def addon():
    module = addon_utils.enable("q32txtur_blender", default_set=True, handle_error=None)
    assert module is not None
    yield module


def pixels(image):
    """The image's pixels as (height, width, 4) floats, rows top-down."""
    width, height = image.size
    out = numpy.empty(width * height * 4, numpy.float32)
    image.pixels.foreach_get(out)
    return out.reshape(height, width, 4)[::-1]


def colours(image):
    return numpy.round(pixels(image) * 255).astype(numpy.uint8)


def q32tex(tmp_path, *options):
    subprocess.run([Q32TEX, "render", *options, "-o", str(tmp_path / "tool.png")], check=True)
    return images.read_png(str(tmp_path / "tool.png"))


@pytest.mark.parametrize("kwargs, options", [
    ({"width": 97, "height": 61, "palette": "oak", "noiseType": 2, "amplitude": 120,
      "backImage": 0},
     ["--size", "97x61", "--palette", "oak", "--noise", "2", "--amplitude", "120",
      "--pattern", "0"]),
    ({"preset": "marble", "width": 64, "height": 48}, ["--preset", "marble", "--size", "64x48"]),
    ({"preset": "clouds", "seamless": True}, ["--preset", "clouds", "--seamless"]),
    ({"width": 40, "height": 30, "amplitude": 1000, "noiseType": 2, "force": True},
     ["--size", "40x30", "--amplitude", "1000", "--noise", "2", "--force"]),
])
def test_images_hold_q32tex_bytes(tmp_path, kwargs, options):
    name = "q32 %s" % tmp_path.name
    assert bpy.ops.image.q32_texture(name=name, **kwargs) == {"FINISHED"}
    image = bpy.data.images[name]
    expected = q32tex(tmp_path, *options)
    assert tuple(image.size) == (expected.shape[1], expected.shape[0])
    got = colours(image)
    assert got[..., :3].tobytes() == expected.tobytes() and (got[..., 3] == 255).all()
    assert image.packed_file is not None and not image.is_float
    assert image.colorspace_settings.name == "sRGB"


def test_seed(tmp_path):
    assert bpy.ops.image.q32_texture(name="seeded", width=64, height=64, preset="clouds",
                                     seed=7) == {"FINISHED"}
    got = colours(bpy.data.images["seeded"])[..., :3]
    assert got.tobytes() == q32txtur.render((64, 64), preset="clouds", seed=7).tobytes()
    assert got.tobytes() != q32tex(tmp_path, "--preset", "clouds", "--size", "64x64").tobytes()


def test_seed_and_normal_map_as_q32tex(tmp_path):
    record = ["--noise", "2", "--amplitude", "120", "--pattern", "0", "--x-size", "16",
              "--y-size", "16"]
    assert bpy.ops.image.q32_texture(name="bumps", width=64, height=64, noiseType=2,
                                     amplitude=120, backImage=0, xSize=16, ySize=16, seed=5,
                                     seamless=True, normal_map=True) == {"FINISHED"}
    normal = str(tmp_path / "normal.png")
    expected = q32tex(tmp_path, *record, "--seed", "5", "--seamless", "--size", "64x64",
                      "--normal", normal)
    assert colours(bpy.data.images["bumps"])[..., :3].tobytes() == expected.tobytes()
    image = bpy.data.images["bumps.normal"]
    assert not image.is_float and image.colorspace_settings.name == "Non-Color"
    assert colours(image)[..., :3].tobytes() == images.read_png(normal).tobytes()


def test_height_map():
    assert bpy.ops.image.q32_texture(name="hills", width=50, height=30, preset="lava",
                                     height_map=True) == {"FINISHED"}
    height = bpy.data.images["hills.height"]
    assert height.is_float and height.colorspace_settings.name == "Non-Color"
    assert height.packed_file is not None
    expected = q32txtur.render((50, 30), preset="lava", height=True).height
    got = pixels(height)
    assert all((got[..., c] == expected).all() for c in range(3)) and (got[..., 3] == 1).all()


def test_refused_values_are_reported():
    with pytest.raises(RuntimeError, match=r"amplitude: 1000 is out of range 0..200"):
        bpy.ops.image.q32_texture(name="refused", amplitude=1000)
    assert "refused" not in bpy.data.images


def test_menu_and_panel(tmp_path, addon):
    assert addon.menu_entry in bpy.types.IMAGE_MT_image._dyn_ui_initialize()
    assert bpy.types.IMAGE_PT_q32_texture.bl_space_type == "IMAGE_EDITOR"
    properties = bpy.context.scene.q32txtur.bl_rna.properties
    for p in q32txtur.PARAMS:
        assert properties[p.name].description == p.meaning
        if properties[p.name].type == "INT":
            assert (properties[p.name].soft_min, properties[p.name].soft_max) == (p.min, p.max)
    assert [i.name for i in properties["noiseType"].enum_items] == list(q32txtur.NOISE_TYPES)
    # The panel's record: a preset loaded into its controls, then rendered.
    settings = bpy.context.scene.q32txtur
    settings.preset = "wood"
    assert bpy.ops.image.q32_load_preset() == {"FINISHED"}
    wood = q32txtur.preset("wood")
    assert all(int(getattr(settings, p.name)) == wood[p.name] for p in q32txtur.PARAMS)
    settings.name, settings.width, settings.height = "panel", 80, 60
    assert bpy.ops.image.q32_panel_texture() == {"FINISHED"}
    got = colours(bpy.data.images["panel"])[..., :3]
    assert got.tobytes() == q32tex(tmp_path, "--preset", "wood", "--size", "80x60").tobytes()


def test_saved_blend_keeps_the_images(tmp_path):
    assert bpy.ops.image.q32_texture(name="kept", width=33, height=21, preset="agate",
                                     height_map=True) == {"FINISHED"}
    before = {name: pixels(bpy.data.images[name]).copy() for name in ("kept", "kept.height")}
    path = str(tmp_path / "kept.blend")
    bpy.ops.wm.save_as_mainfile(filepath=path)
    bpy.ops.wm.open_mainfile(filepath=path)
    for name, values in before.items():
        assert bpy.data.images[name].packed_file is not None
        assert (pixels(bpy.data.images[name]) == values).all()
