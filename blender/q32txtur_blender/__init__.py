"""q32txtur textures in Blender: an operator that renders a texture with the
q32txtur package into an image datablock packed into the .blend, in the
Image Editor's Image menu and in a sidebar panel with the record's controls.

    bpy.ops.image.q32_texture(name="Marble", width=512, height=512, preset="marble")
    bpy.ops.image.q32_texture(name="Clouds", preset="clouds", seamless=True, seed=7)
    bpy.ops.image.q32_texture(name="Copper", palette="copper", noiseType=2, amplitude=120,
                              height_map=True)

Fields go by their record names (xSize, noiseType, ...); those not given
keep the preset's values, or a new record's.  Rows are stored bottom-up and
as floats, as Blender keeps images: the colour image is a byte image in
sRGB whose bytes are q32tex's; the height map a float image (Non-Color).
"""

import bpy
import numpy

import q32txtur

bl_info = {
    "name": "q32txtur Textures",
    "author": "q32txtur",
    "version": (0, 1, 0),
    "blender": (3, 4, 0),
    "location": "Image Editor > Image > q32txtur Texture; Image Editor > Sidebar > q32txtur",
    "description": "Procedural textures of libq32txtur as packed images",
    "category": "Image",
}

_INT32 = (-(1 << 31), (1 << 31) - 1)


def _field_property(param, enum=False):
    """A property of one record field: the options dialog's range as the soft
    range (q32txtur refuses values outside it unless force is on)."""
    if enum:
        names = q32txtur.NOISE_TYPES if param.name == "noiseType" else q32txtur.PATTERNS
        items = [(str(n), name, "") for name, n in names.items()]
        return bpy.props.EnumProperty(name=param.name, description=param.meaning, items=items,
                                      default=str(q32txtur.DEFAULTS[param.name]))
    return bpy.props.IntProperty(name=param.name, description=param.meaning,
                                 default=q32txtur.DEFAULTS[param.name], min=_INT32[0],
                                 max=_INT32[1], soft_min=param.min, soft_max=param.max)


# The panel's choices.  Blender keeps no copy of the strings of enum items:
# they live here as long as the add-on.
_PRESET_ITEMS = [("", "(none)", "a new record's fields")] + [
    (name, name, "the shipped preset " + name) for name in q32txtur.presets()]
_PALETTE_ITEMS = [("", "(preset or default)", "the preset's keys, or the default palette")] + [
    (str(n), "%d %s" % (n, name), "") for name, n in q32txtur.PALETTES.items()]


def _image(name, pixels, float_buffer, data=None):
    """A packed image datablock of rows top-down pixels (h, w, 4) floats;
    data (Non-Color) for heights and normals, floats always data."""
    data = float_buffer if data is None else data
    height, width = pixels.shape[:2]
    image = bpy.data.images.new(name, width, height, alpha=True, float_buffer=float_buffer,
                                is_data=data)
    if data:  # before the pixels: a new colour space makes the image anew
        image.colorspace_settings.name = "Non-Color"
    if float_buffer:
        image.file_format = "OPEN_EXR"
    image.pixels.foreach_set(numpy.ascontiguousarray(pixels[::-1]).ravel())
    image.pack()
    image.use_fake_user = True  # kept in the .blend while no material uses it yet
    return image


def colour_pixels(image):
    """Blender's floats of a uint8 (h, w, 3 or 4) texture, alpha 1 unless given."""
    out = numpy.ones(image.shape[:2] + (4,), numpy.float32)
    out[..., :image.shape[2]] = image / numpy.float32(255)
    return out


def height_pixels(height):
    out = numpy.ones(height.shape + (4,), numpy.float32)
    out[..., :3] = height[..., None]
    return out


class IMAGE_OT_q32_texture(bpy.types.Operator):
    """Render a q32txtur texture into a new image packed into the .blend"""

    bl_idname = "image.q32_texture"
    bl_label = "q32txtur Texture"
    bl_options = {"REGISTER", "UNDO"}

    name: bpy.props.StringProperty(name="Name", default="q32txtur")
    width: bpy.props.IntProperty(name="Width", default=256, min=1, max=q32txtur.MAX_SIDE,
                                 description="Image width (default: the preset's, or the size "
                                 "a seamless texture picks)")
    height: bpy.props.IntProperty(name="Height", default=256, min=1, max=q32txtur.MAX_SIDE,
                                  description="Image height")
    preset: bpy.props.StringProperty(name="Preset", description="A shipped preset's name "
                                     "(" + ", ".join(q32txtur.presets()) + ") or a preset file")
    palette: bpy.props.StringProperty(name="Palette", description="A predefined palette, by "
                                      "number 1 ... 53 or name; empty: the preset's keys")
    seed: bpy.props.IntProperty(name="Seed", min=0, description="0: the record's own texture; "
                                "any other: an independent texture of the same kind")
    seamless: bpy.props.BoolProperty(name="Seamless", description="A texture that tiles; "
                                     "without a size, the size q32tex picks")
    height_map: bpy.props.BoolProperty(name="Height Map", description="Also the heights, as a "
                                       "float image (Non-Color) named NAME.height")
    normal_map: bpy.props.BoolProperty(name="Normal Map", description="Also the tangent-space "
                                       "normal map of the heights (OpenGL's green, as Blender "
                                       "reads it), as an image (Non-Color) named NAME.normal")
    normal_strength: bpy.props.FloatProperty(name="Normal Strength", default=8.0, min=0.0,
                                             max=10000.0, description="Height scale of the "
                                             "normal map: z = strength · height, in pixels")
    force: bpy.props.BoolProperty(name="Force", description="Hand values outside the options "
                                  "dialog's ranges to the library")
    __annotations__.update({p.name: _field_property(p) for p in q32txtur.PARAMS})

    def kwargs(self):
        """render()'s arguments of what was given."""
        given = self.properties.is_property_set
        args = {p.name: getattr(self, p.name) for p in q32txtur.PARAMS if given(p.name)}
        if given("width") or given("height"):
            args["size"] = (self.width, self.height)
        if self.preset:
            args["preset"] = self.preset
        if self.palette:
            args["palette"] = self.palette
        if given("seed"):  # else the preset's
            args["seed"] = self.seed
        return args

    def execute(self, context):
        wm = context.window_manager
        wm.progress_begin(0, 100)
        try:
            result = q32txtur.render(seamless=self.seamless, height=self.height_map,
                                      normal=self.normal_map,
                                      normal_strength=self.normal_strength, force=self.force,
                                      progress=lambda percent: wm.progress_update(percent) or True,
                                      **self.kwargs())
        except (ValueError, TypeError, OSError, q32txtur.Error) as e:
            self.report({"ERROR"}, str(e))
            return {"CANCELLED"}
        finally:
            wm.progress_end()
        texture = result if isinstance(result, q32txtur.Texture) else q32txtur.Texture(
            result, None, None, None)
        image = _image(self.name, colour_pixels(texture.image), False)
        if texture.height is not None:
            _image(self.name + ".height", height_pixels(texture.height), True)
        if texture.normal is not None:
            _image(self.name + ".normal", colour_pixels(texture.normal), False, True)
        space = context.space_data
        if space is not None and space.type == "IMAGE_EDITOR":
            space.image = image
        self.report({"INFO"}, "%s: %d x %d" % (image.name, image.size[0], image.size[1]))
        return {"FINISHED"}

    def invoke(self, context, event):
        return context.window_manager.invoke_props_dialog(self, width=360)

    def draw(self, context):
        layout = self.layout
        for name in ("name", "preset", "palette", "width", "height", "seed", "seamless",
                     "height_map", "normal_map", "normal_strength", "force"):
            layout.prop(self, name)
        box = layout.box()
        box.label(text="Fields (those changed here replace the preset's)")
        flow = box.grid_flow(columns=2)
        for p in q32txtur.PARAMS:
            flow.prop(self, p.name)


class Q32TextureSettings(bpy.types.PropertyGroup):
    """The panel's record: every field, the preset, palette, size and seed."""

    name: bpy.props.StringProperty(name="Name", default="q32txtur")
    preset: bpy.props.EnumProperty(name="Preset", items=_PRESET_ITEMS)
    palette: bpy.props.EnumProperty(name="Palette", items=_PALETTE_ITEMS)
    width: bpy.props.IntProperty(name="Width", default=256, min=1, max=q32txtur.MAX_SIDE)
    height: bpy.props.IntProperty(name="Height", default=256, min=1, max=q32txtur.MAX_SIDE)
    use_size: bpy.props.BoolProperty(name="Size", default=True,
                                     description="Off: the preset's or the seamless size")
    seed: bpy.props.IntProperty(name="Seed", min=0)
    seamless: bpy.props.BoolProperty(name="Seamless")
    height_map: bpy.props.BoolProperty(name="Height Map")
    normal_map: bpy.props.BoolProperty(name="Normal Map")
    normal_strength: bpy.props.FloatProperty(name="Normal Strength", default=8.0, min=0.0,
                                             max=10000.0)
    force: bpy.props.BoolProperty(name="Force")
    __annotations__.update({p.name: _field_property(p, p.name in ("noiseType", "backImage"))
                            for p in q32txtur.PARAMS})


def settings_arguments(settings):
    """The operator's arguments of the panel's record."""
    args = {"name": settings.name, "seed": settings.seed, "seamless": settings.seamless,
            "height_map": settings.height_map, "normal_map": settings.normal_map,
            "normal_strength": settings.normal_strength, "force": settings.force,
            "preset": settings.preset, "palette": settings.palette}
    if settings.use_size:
        args.update(width=settings.width, height=settings.height)
    for p in q32txtur.PARAMS:
        args[p.name] = int(getattr(settings, p.name))
    return args


class IMAGE_OT_q32_load_preset(bpy.types.Operator):
    """Set the panel's fields, palette and size from its preset"""

    bl_idname = "image.q32_load_preset"
    bl_label = "Load Preset"
    bl_options = {"REGISTER", "UNDO"}

    def execute(self, context):
        settings = context.scene.q32txtur
        try:
            values = q32txtur.preset(settings.preset) if settings.preset else dict(
                q32txtur.DEFAULTS)
        except (ValueError, OSError) as e:
            self.report({"ERROR"}, str(e))
            return {"CANCELLED"}
        for p in q32txtur.PARAMS:
            value = values[p.name]
            setattr(settings, p.name, str(value) if p.name in ("noiseType", "backImage")
                    else value)
        settings.palette = str(values["palette"]) if "palette" in values else ""
        if "size" in values:
            settings.width, settings.height = values["size"]
        return {"FINISHED"}


class IMAGE_OT_q32_panel_texture(bpy.types.Operator):
    """Render the panel's record into a new image"""

    bl_idname = "image.q32_panel_texture"
    bl_label = "Create Texture"
    bl_options = {"REGISTER", "UNDO"}

    def execute(self, context):
        return bpy.ops.image.q32_texture(**settings_arguments(context.scene.q32txtur))


class IMAGE_PT_q32_texture(bpy.types.Panel):
    bl_space_type = "IMAGE_EDITOR"
    bl_region_type = "UI"
    bl_category = "q32txtur"
    bl_label = "q32txtur Texture"

    def draw(self, context):
        settings = context.scene.q32txtur
        layout = self.layout
        layout.use_property_split = True
        layout.use_property_decorate = False
        layout.prop(settings, "name")
        row = layout.row(align=True)
        row.prop(settings, "preset")
        row.operator("image.q32_load_preset", text="", icon="IMPORT")
        layout.prop(settings, "palette")
        layout.prop(settings, "use_size")
        column = layout.column(align=True)
        column.enabled = settings.use_size
        column.prop(settings, "width")
        column.prop(settings, "height")
        for name in ("seed", "seamless", "height_map", "normal_map", "normal_strength", "force"):
            layout.prop(settings, name)
        column = layout.column(align=True)
        for p in q32txtur.PARAMS:
            column.prop(settings, p.name)
        layout.operator("image.q32_panel_texture", icon="IMAGE_DATA")


def menu_entry(self, context):
    self.layout.operator(IMAGE_OT_q32_texture.bl_idname, text="q32txtur Texture...")


_CLASSES = (IMAGE_OT_q32_texture, Q32TextureSettings, IMAGE_OT_q32_load_preset,
            IMAGE_OT_q32_panel_texture, IMAGE_PT_q32_texture)


def register():
    for cls in _CLASSES:
        bpy.utils.register_class(cls)
    bpy.types.Scene.q32txtur = bpy.props.PointerProperty(type=Q32TextureSettings)
    bpy.types.IMAGE_MT_image.append(menu_entry)


def unregister():
    bpy.types.IMAGE_MT_image.remove(menu_entry)
    del bpy.types.Scene.q32txtur
    for cls in reversed(_CLASSES):
        bpy.utils.unregister_class(cls)
