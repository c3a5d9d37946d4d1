// q32:texture, the procedural textures as a GEGL source operation: its
// instance (the values of its properties), the type's registration in a
// GEGL module, and its rendering of a rectangle.
#ifndef Q32GEGL_TEXTURE_OP_H
#define Q32GEGL_TEXTURE_OP_H

#include "q32params.h"

#include <gegl-plugin.h>

#include <cstdint>

namespace q32gegl {

struct Texture {
    GeglOperationSource parent;
    int32_t fields[q32::kParamCount]; // by row of q32::kParams
    int32_t palette;                  // 1 … 53
    uint32_t seed;                    // q32RenderRect's seed
    int32_t width, height;            // the whole texture: the bounding box
};

struct TextureClass {
    GeglOperationSourceClass parent;
};

// The operation's type, registered by RegisterTexture; 0 before.
GType TextureType();
void RegisterTexture(GTypeModule *module);

// The enums of the noise types, patterns and palettes, registered with the
// module before the operation.
void RegisterEnums(GTypeModule *module);

// The properties: installed on the class from the parameter table and the
// table of names, read and written by id.
void InstallProperties(GObjectClass *klass);
void SetProperty(GObject *object, guint id, const GValue *value, GParamSpec *pspec);
void GetProperty(GObject *object, guint id, GValue *value, GParamSpec *pspec);
// The values of a new operation: the defaults of the properties.
void InitTexture(Texture &t);

// Renders roi (at mipmap level, as GEGL asks) into output through
// q32RenderRect; false with a warning when the library refuses the values.
gboolean RenderArea(const Texture &t, GeglBuffer *output, const Babl *format,
                    const GeglRectangle &roi, gint level);

} // namespace q32gegl

#endif
