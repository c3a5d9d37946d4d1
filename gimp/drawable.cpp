#include "drawable.h"

#include "labels.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace q32gimp {

namespace {

int g_wireFd = -1;
// From the start of a render until the shadow is merged: a quit then leaves
// the drawable as it was.
bool g_unmerged = false;

void ReportCancel() {
    g_printerr("%s: cancelled by GIMP; the drawable is left as it was\n", kBinary);
}

// Any input or hang-up on GIMP's pipe while no request is outstanding.
bool GimpAskedToStop() {
    if (g_wireFd < 0)
        return false;
    pollfd p{g_wireFd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

// GIMP's cancel sends the plug-in its quit request and kills it shortly
// after; the render stops at the next row and the shadow is never merged.
class GimpProgress : public RenderObserver {
  public:
    void Progress(double fraction) override { gimp_progress_update(fraction); }
    bool KeepGoing() override {
        if (!GimpAskedToStop())
            return true;
        ReportCancel();
        return false;
    }
};

bool IsBytes(const Babl *format) {
    return babl_format_get_type(format, 0) == babl_type("u8");
}

// Rows written to the shadow buffer at a time.
constexpr int kBand = 64;

} // namespace

void SetWireFd(int fd) {
    g_wireFd = fd;
}

void OnGimpQuit() {
    if (g_unmerged)
        ReportCancel();
}

const Babl *PreviewFormat(gint32 drawable) {
    const Babl *own = gimp_drawable_get_format(drawable);
    const bool grey = gimp_drawable_is_gray(drawable), alpha = gimp_drawable_has_alpha(drawable);
    const char *name = grey ? (alpha ? "Y'A u8" : "Y' u8") : (alpha ? "R'G'B'A u8" : "R'G'B' u8");
    return babl_format_with_space(name, own);
}

namespace {

// The texture into the drawable's shadow buffer over (x, y, w, h).
void WriteShadow(gint32 drawable, const Texture &texture, gint x, gint y, gint w, gint h) {
    GeglBuffer *source = gimp_drawable_get_buffer(drawable);
    GeglBuffer *shadow = gimp_drawable_get_shadow_buffer(drawable);
    const Babl *own = gimp_drawable_get_format(drawable);
    const Babl *rgb = babl_format_with_space("R'G'B' u8", own);
    // With alpha, the texture lands in RGBA of the drawable's colour space
    // over the pixels read back: bytes for 8-bit drawables, floats otherwise.
    const bool alpha = gimp_drawable_has_alpha(drawable), bytes = IsBytes(own);
    const Babl *work = babl_format_with_space(bytes ? "R'G'B'A u8" : "R'G'B'A float", own);
    const int stride = w * babl_format_get_bytes_per_pixel(work);
    std::vector<uint8_t> band;
    if (alpha)
        band.resize(size_t(stride) * kBand);
    for (int row = 0; row < h; row += kBand) {
        const int rows = std::min(kBand, h - row);
        const GeglRectangle rect{x, y + row, w, rows};
        if (!alpha) {
            // GEGL turns the colour into the drawable's own format (grey
            // drawables get its luminance, other precisions are converted).
            gegl_buffer_set(shadow, &rect, 0, rgb, texture.Pixel(0, row), w * 3);
            continue;
        }
        gegl_buffer_get(source, &rect, 1.0, work, band.data(), stride, GEGL_ABYSS_NONE);
        // The texture's rows are packed: the band's colours are one run.
        const size_t n = size_t(w) * size_t(rows);
        if (bytes)
            PutColour(texture.Pixel(0, row), band.data(), n);
        else
            PutColour(texture.Pixel(0, row), reinterpret_cast<float *>(band.data()), n);
        gegl_buffer_set(shadow, &rect, 0, work, band.data(), stride);
    }
    g_object_unref(shadow);
    g_object_unref(source);
}

} // namespace

RenderStatus ApplyTexture(gint32 drawable, const Settings &s) {
    gint x = 0, y = 0, w = 0, h = 0;
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &w, &h) || w <= 0 || h <= 0)
        return RenderStatus::Ok;

    gimp_progress_init("Procedural texture");
    GimpProgress progress;
    Texture texture;
    g_unmerged = true;
    const RenderStatus status = Render(s, w, h, &progress, texture);
    if (status == RenderStatus::Ok)
        WriteShadow(drawable, texture, x, y, w, h);
    g_unmerged = false;
    if (status != RenderStatus::Ok)
        return status;

    // The core blends the shadow through the selection and keeps one undo step.
    if (!gimp_drawable_merge_shadow(drawable, TRUE))
        return RenderStatus::Unmerged;
    gimp_drawable_update(drawable, x, y, w, h);
    gimp_progress_update(1.0);
    return RenderStatus::Ok;
}

} // namespace q32gimp
