// The rectangles GEGL asks for, rendered through q32RenderRect: the record
// made from the properties, bands of rows of the whole texture's pixels,
// and at mipmap levels above 0 every 2^level-th pixel of every 2^level-th
// row, as GEGL's own noise sources sample.
#include "texture_op.h"

#include "q32ext.h"
#include "q32names.h"
#include "q32preset.h"

#include <algorithm>
#include <array>
#include <vector>

namespace q32gegl {

namespace {

// Pixels rendered per call at level 0: large enough that a call's set-up
// (basis, colour table) is small beside it, small enough for the cache.
constexpr int64_t kBandPixels = 64 * 1024;

// The keys of every predefined palette, read once.
const std::vector<ColorEntry> &PaletteKeys(int32_t palette) {
    static const auto keys = [] {
        std::array<std::vector<ColorEntry>, q32::kPaletteCount + 1> all;
        for (int32_t p = 1; p <= q32::kPaletteCount; ++p)
            q32preset::PaletteKeys(p, all[size_t(p)]);
        return all;
    }();
    return keys[size_t(std::clamp(palette, 1, q32::kPaletteCount))];
}

TextureData RecordOf(const Texture &t) {
    TextureData td{};
    for (size_t row = 0; row < q32::kParamCount; ++row)
        td.*q32::kParams[row].field = t.fields[row];
    const std::vector<ColorEntry> &keys = PaletteKeys(t.palette);
    td.colorCount = int32_t(keys.size());
    td.colors = const_cast<ColorEntry *>(keys.data());
    return td;
}

// Renders (x, y, w, h) of the whole texture into rows of stride bytes.
bool RenderRows(const Texture &t, const TextureData &td, int32_t x, int32_t y, int32_t w, int32_t h,
                uint8_t *rgb, ptrdiff_t stride) {
    Q32RectRequest q{};
    q.size = sizeof q;
    q.data = &td;
    q.width = t.width;
    q.height = t.height;
    q.x = x;
    q.y = y;
    q.w = w;
    q.h = h;
    q.seed = t.seed;
    q.rgb = rgb;
    q.rgbStride = stride;
    if (q32RenderRect(&q))
        return true;
    g_warning("q32:texture: %s", q32ErrorText(q.error));
    return false;
}

} // namespace

gboolean RenderArea(const Texture &t, GeglBuffer *output, const Babl *format,
                    const GeglRectangle &roi, gint level) {
    if (level < 0 || level > 30)
        return FALSE;
    const int64_t step = int64_t(1) << level;
    // The bounding box at this level: the pixels (x · step, y · step) of the
    // texture.
    const GeglRectangle box{0, 0, int((t.width + step - 1) / step),
                            int((t.height + step - 1) / step)};
    GeglRectangle area;
    if (!gegl_rectangle_intersect(&area, &roi, &box))
        return TRUE;
    const TextureData td = RecordOf(t);
    const ptrdiff_t stride = 3 * ptrdiff_t(area.width);
    const int rows = level ? 1 : int(std::clamp<int64_t>(kBandPixels / area.width, 1, area.height));
    std::vector<uint8_t> band(size_t(stride) * size_t(rows));
    // One row of the texture at level 0 that a sampled row is taken from.
    const int32_t span = int32_t((area.width - 1) * step + 1);
    std::vector<uint8_t> line(level ? 3 * size_t(span) : 0);
    for (int y = area.y; y < area.y + area.height; y += rows) {
        const int n = std::min(rows, area.y + area.height - y);
        if (!level) {
            if (!RenderRows(t, td, area.x, y, area.width, n, band.data(), stride))
                return FALSE;
        } else {
            if (!RenderRows(t, td, int32_t(area.x * step), int32_t(y * step), span, 1, line.data(),
                            3 * ptrdiff_t(span)))
                return FALSE;
            for (int i = 0; i < area.width; ++i)
                std::copy_n(line.data() + 3 * size_t(i * step), 3, band.data() + 3 * size_t(i));
        }
        const GeglRectangle part{area.x, y, area.width, n};
        gegl_buffer_set(output, &part, level, format, band.data(), int(stride));
    }
    return TRUE;
}

} // namespace q32gegl
