#include "apply.h"

#include "names.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace q32gimp {

namespace {

int wireFd = -1;

// Any input or hang-up on GIMP's pipe while no request is outstanding.
bool gimpAskedToStop() {
    if (wireFd < 0)
        return false;
    pollfd p{wireFd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

// GIMP's cancel sends the plug-in its quit request and kills it shortly
// after; the render stops at the next row and the shadow is never merged.
class GimpProgress : public RenderObserver {
  public:
    void progress(double fraction) override { gimp_progress_update(fraction); }
    bool keepGoing() override {
        if (!gimpAskedToStop())
            return true;
        g_printerr("%s: cancelled by GIMP; the drawable is left as it was\n", kBinary);
        return false;
    }
};

bool isBytes(const Babl *format) { return babl_format_get_type(format, 0) == babl_type("u8"); }

// Rows written to the shadow buffer at a time.
constexpr int kBand = 64;

// RGBA in the drawable's colour space for the texture to land in: bytes
// for 8-bit drawables, floats otherwise.
const Babl *workFormat(gint32 drawable) {
    const Babl *own = gimp_drawable_get_format(drawable);
    return babl_format_with_space(isBytes(own) ? "R'G'B'A u8" : "R'G'B'A float", own);
}

// Puts the texture's row ty from column tx into n pixels of workFormat,
// keeping their alpha.
void landRow(const Texture &t, int tx, int ty, const Babl *format, void *rgba, int n) {
    const uint8_t *src = t.pixel(tx, ty);
    if (isBytes(format))
        putColour(src, static_cast<uint8_t *>(rgba), size_t(n));
    else
        putColour(src, static_cast<float *>(rgba), size_t(n));
}

} // namespace

void setWireFd(int fd) { wireFd = fd; }

const Babl *previewFormat(gint32 drawable) {
    const Babl *own = gimp_drawable_get_format(drawable);
    const bool grey = gimp_drawable_is_gray(drawable), alpha = gimp_drawable_has_alpha(drawable);
    const char *name = grey ? (alpha ? "Y'A u8" : "Y' u8") : (alpha ? "R'G'B'A u8" : "R'G'B' u8");
    return babl_format_with_space(name, own);
}

RenderStatus applyTexture(gint32 drawable, const Settings &s) {
    gint x = 0, y = 0, w = 0, h = 0;
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &w, &h) || w <= 0 || h <= 0)
        return RenderStatus::Ok;

    gimp_progress_init("Procedural texture");
    GimpProgress progress;
    Texture texture;
    const RenderStatus status = render(s, w, h, &progress, texture);
    if (status != RenderStatus::Ok)
        return status;

    GeglBuffer *source = gimp_drawable_get_buffer(drawable);
    GeglBuffer *shadow = gimp_drawable_get_shadow_buffer(drawable);
    const Babl *own = gimp_drawable_get_format(drawable);
    const Babl *rgb = babl_format_with_space("R'G'B' u8", own);
    const Babl *work = workFormat(drawable);
    const bool alpha = gimp_drawable_has_alpha(drawable);
    std::vector<uint8_t> band;
    if (alpha)
        band.resize(size_t(w) * kBand * babl_format_get_bytes_per_pixel(work));
    for (int row = 0; row < h; row += kBand) {
        const int rows = std::min(kBand, h - row);
        const GeglRectangle rect{x, y + row, w, rows};
        if (!alpha) {
            // GEGL turns the colour into the drawable's own format (grey
            // drawables get its luminance, other precisions are converted).
            gegl_buffer_set(shadow, &rect, 0, rgb, texture.pixel(0, row), w * 3);
            continue;
        }
        const int stride = w * babl_format_get_bytes_per_pixel(work);
        gegl_buffer_get(source, &rect, 1.0, work, band.data(), stride, GEGL_ABYSS_NONE);
        for (int r = 0; r < rows; ++r)
            landRow(texture, 0, row + r, work, band.data() + size_t(r) * stride, w);
        gegl_buffer_set(shadow, &rect, 0, work, band.data(), stride);
    }
    g_object_unref(shadow);
    g_object_unref(source);

    // The core blends the shadow through the selection and keeps one undo step.
    if (!gimp_drawable_merge_shadow(drawable, TRUE))
        return RenderStatus::Unmerged;
    gimp_drawable_update(drawable, x, y, w, h);
    gimp_progress_update(1.0);
    return RenderStatus::Ok;
}

} // namespace q32gimp
