// The texture generator: renders a TextureData record into host images.
#ifndef Q32_RENDER_H
#define Q32_RENDER_H

#include "q32txtur.h"

#include <cstdint>

namespace q32 {

// Renders record into the 24-bit image dest.  mask (8-bit, or 0) limits the
// pixels outside the first tile (noise path) or the cells and the colouring
// (emboss path); index (8-bit, or 0) receives the grey levels; tableOut (or
// 0) the 768-byte colour table.  Returns 1 when the texture was written;
// 0 otherwise, with Q32_ERR_* handed to the host for an allocation failure
// or a cancel.  See q32GenerateTexture for the inputs that render nothing.
// record and hook are copied when the call starts: a callback that changes
// or frees either does not change the render.
int32_t RenderTexture(BufferHandle mask, BufferHandle dest, BufferHandle index, uint8_t *tableOut,
                      const TextureData &record, const ProgressHook &hook);

// Clamp of a grey level: above 255 → 255, below 0 or not a number → 0.
inline double ClampGrey(double g) {
    if (g > 255.0)
        return 255.0;
    if (!(g >= 0.0))
        return 0.0;
    return g;
}

// Colour of a clamped grey level g (0 … 255) from a 768-byte table into rgb.
// better: blend entry trunc(g) with the next one by the fraction of g.
inline void ColorLookup(const uint8_t *table, double g, bool better, uint8_t *rgb) {
    const int32_t i = int32_t(g);
    const uint8_t *a = table + 3 * i;
    if (!better) {
        rgb[0] = a[0];
        rgb[1] = a[1];
        rgb[2] = a[2];
        return;
    }
    const int32_t j = i + 1 >= 256 ? 255 : i + 1;
    const uint8_t *b = table + 3 * j;
    const double f = g - double(i);
    const double nf = 1.0 - f;
    for (int k = 0; k < 3; ++k)
        rgb[k] = uint8_t(int32_t(double(a[k]) * nf + double(b[k]) * f));
}

} // namespace q32

#endif
