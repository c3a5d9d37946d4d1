// The GEGL module: q32:texture, a source operation whose bounding box is the
// whole texture (width × height) and whose rectangles GEGL renders on its
// own threads, in R'G'B' u8 so that the bytes are the library's.
#include "texture_op.h"

namespace q32gegl {

namespace {

// Connects the texture to GEGL: loading the module registers the enums and then the operation's
// type, whose class setup installs the properties and callbacks. For a render, Prepare fixes the
// output format, BoundingBox gives the extent, and Process passes the requested rectangle to
// RenderArea.
GType g_type = 0;

// The cast holds because the GEGL parent is the first member of Texture.
Texture &Of(GeglOperation *operation) {
    return *reinterpret_cast<Texture *>(operation);
}

// Process reads this format back for RenderArea, which packs 3 bytes per pixel, so the two must
// change together.
void Prepare(GeglOperation *operation) {
    gegl_operation_set_format(operation, "output", babl_format("R'G'B' u8"));
}

GeglRectangle BoundingBox(GeglOperation *operation) {
    const Texture &t = Of(operation);
    return {0, 0, t.width, t.height};
}

gboolean Process(GeglOperation *operation, GeglBuffer *output, const GeglRectangle *roi,
                 gint level) {
    return RenderArea(Of(operation), output, gegl_operation_get_format(operation, "output"), *roi,
                      level);
}

void ClassInit(gpointer klass, gpointer) {
    auto *object = G_OBJECT_CLASS(klass);
    auto *operation = GEGL_OPERATION_CLASS(klass);
    auto *source = GEGL_OPERATION_SOURCE_CLASS(klass);
    // Both accessors must be set before InstallProperties, as GObject refuses a readable or
    // writable property without them.
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    InstallProperties(object);
    operation->prepare = Prepare;
    operation->get_bounding_box = BoundingBox;
    // GEGL may then run Process for several rectangles of one instance at once, so rendering must
    // only read the Texture.
    operation->threaded = TRUE;
    source->process = Process;
    gegl_operation_class_set_keys(
        operation, "name", "q32:texture", "title", "Procedural Texture", "categories", "render",
        "position-dependent", "true", "description",
        "Renders a procedural texture of gradient noise, difference noise, turbulence or an "
        "embossed grid, optionally over a background pattern, coloured through a palette: "
        "byte for byte the texture that q32tex renders at width x height.",
        "gimp:menu-path", "<Image>/Filters/Render/Pattern", "gimp:menu-label",
        "Procedural Texture...", nullptr);
}

void InstanceInit(GTypeInstance *instance, gpointer) {
    InitTexture(*reinterpret_cast<Texture *>(instance));
}

} // namespace

GType TextureType() {
    return g_type;
}

void RegisterTexture(GTypeModule *module) {
    RegisterEnums(module);
    // The entries are positional: class size and class initialiser first, then instance size and
    // instance initialiser.
    const GTypeInfo info = {
        sizeof(TextureClass), nullptr, nullptr,      ClassInit, nullptr, nullptr,
        sizeof(Texture),      0,       InstanceInit, nullptr};
    g_type = gegl_module_register_type(module, GEGL_TYPE_OPERATION_SOURCE, "Q32TextureOp", &info,
                                       GTypeFlags(0));
}

} // namespace q32gegl

extern "C" {

G_MODULE_EXPORT const GeglModuleInfo *gegl_module_query(GTypeModule *) {
    // Static, because GEGL receives a pointer to it and reads the ABI version after the return.
    static const GeglModuleInfo info = {GEGL_MODULE_ABI_VERSION};
    return &info;
}

G_MODULE_EXPORT gboolean gegl_module_register(GTypeModule *module) {
    q32gegl::RegisterTexture(module);
    return TRUE;
}

} // extern "C"
