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

// Bands of the texture into the drawable's shadow buffer over the area at
// (x, y), which the texture fills from its top-left corner.
class ShadowWriter {
  public:
    ShadowWriter(gint32 drawable, gint x, gint y, gint w)
        : x_(x), y_(y), w_(w), source_(gimp_drawable_get_buffer(drawable)),
          shadow_(gimp_drawable_get_shadow_buffer(drawable)) {
        const Babl *own = gimp_drawable_get_format(drawable);
        rgb_ = babl_format_with_space("R'G'B' u8", own);
        // With alpha, the texture lands in RGBA of the drawable's colour
        // space over the pixels read back: bytes for 8-bit drawables, floats
        // otherwise.
        alpha_ = gimp_drawable_has_alpha(drawable);
        bytes_ = IsBytes(own);
        work_ = babl_format_with_space(bytes_ ? "R'G'B'A u8" : "R'G'B'A float", own);
        stride_ = w * babl_format_get_bytes_per_pixel(work_);
        if (alpha_)
            band_.resize(size_t(stride_) * kBandRows);
    }
    ~ShadowWriter() {
        g_object_unref(shadow_);
        g_object_unref(source_);
    }
    ShadowWriter(const ShadowWriter &) = delete;
    ShadowWriter &operator=(const ShadowWriter &) = delete;

    void Write(const Band &b) {
        const GeglRectangle rect{x_, y_ + b.y, w_, b.rows};
        if (!alpha_) {
            // GEGL turns the colour into the drawable's own format (grey
            // drawables get its luminance, other precisions are converted).
            gegl_buffer_set(shadow_, &rect, 0, rgb_, b.rgb, w_ * 3);
            return;
        }
        gegl_buffer_get(source_, &rect, 1.0, work_, band_.data(), stride_, GEGL_ABYSS_NONE);
        const size_t n = size_t(w_) * size_t(b.rows);
        if (bytes_)
            PutColour(b.rgb, band_.data(), n);
        else
            PutColour(b.rgb, reinterpret_cast<float *>(band_.data()), n);
        gegl_buffer_set(shadow_, &rect, 0, work_, band_.data(), stride_);
    }

  private:
    gint x_, y_, w_;
    GeglBuffer *source_, *shadow_;
    const Babl *rgb_ = nullptr, *work_ = nullptr;
    bool alpha_ = false, bytes_ = false;
    int stride_ = 0;
    std::vector<uint8_t> band_;
};

} // namespace

int RenderThreads() {
    // GIMP hands its "Number of threads" preference to the plug-in's GEGL.
    gint threads = 0;
    g_object_get(gegl_config(), "threads", &threads, nullptr);
    return threads > 0 ? threads : DefaultThreads();
}

RenderStatus ApplyTexture(gint32 drawable, const Settings &s) {
    gint x = 0, y = 0, w = 0, h = 0;
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &w, &h) || w <= 0 || h <= 0)
        return RenderStatus::Ok;

    gimp_progress_init("Procedural texture");
    GimpProgress progress;
    g_unmerged = true;
    RenderStatus status;
    {
        // The shadow is merged only after a whole render.
        ShadowWriter shadow(drawable, x, y, w);
        status = RenderBands(s, Area::Whole(w, h), RenderThreads(), &progress,
                             [&](const Band &b) { shadow.Write(b); });
    }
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
