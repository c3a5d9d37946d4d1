// Display services of the image-buffer stand-in: pixel rows shown in a
// rectangle of a device context.  disp32ShowInit names the target,
// disp32ShowData collects rows (appending on each call) into a top-down
// device-independent bitmap, disp32ShowEnd draws it and ends the display.
#include "q32hostext.h"

#include <windows.h>

#include "dib.h"
#include "q32registry.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// Owned by the registry from disp32ShowInit to disp32ShowEnd. The device context is only stored at
// first and first drawn to in disp32ShowEnd, so it must stay valid until then.
struct Display {
    HDC dc;
    int32_t bytesPerPixel; // 1 (grey) or 3 (red, green, blue)
    RECT rect;
    int32_t rows = 0; // rows collected so far
    size_t stride;    // bytes of one DIB row, padded to 4
    std::vector<uint8_t> bits;
};

using Registry = q32reg::Registry<uintptr_t, std::unique_ptr<Display>>;

// Allocated once and never deleted, so no destructor runs on it at exit while a late call could
// still use it.
Registry &TheRegistry() {
    static Registry *r = new Registry;
    return *r;
}

} // namespace

extern "C" {

int32_t Q32CALL disp32ShowInit(uintptr_t *display, void *dc, int32_t bitsPerPixel, int32_t left,
                               int32_t top, int32_t right, int32_t bottom, int32_t, int32_t,
                               int32_t) {
    if (!display || !dc || (bitsPerPixel != 8 && bitsPerPixel != 24) || right <= left ||
        bottom <= top)
        return 0;
    // Widening before the subtraction keeps far-apart edges, such as -2000000000 and 2000000000,
    // from overflowing 32 bits.
    const int64_t width = int64_t(right) - left, height = int64_t(bottom) - top;
    if (width * height > (int64_t(1) << 26))
        return 0;
    std::unique_ptr<Display> d;
    try {
        d.reset(new Display{
            static_cast<HDC>(dc), bitsPerPixel / 8, {left, top, right, bottom}, 0, 0, {}});
        // Bitmap rows hold 3 bytes per pixel even for grey input, and Windows expects them padded
        // to 4 bytes: width 5 gives (15 + 3) & ~3 = 16.
        d->stride = (size_t(width) * 3 + 3) & ~size_t(3);
        d->bits.assign(d->stride * size_t(height), 0);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    // The caller's variable is written only after registration succeeds, so every failure leaves
    // it untouched.
    const uintptr_t h = TheRegistry().Add(std::move(d));
    if (!h)
        return 0;
    *display = h;
    return 1;
}

int32_t Q32CALL disp32ShowData(uintptr_t display, const void *rows, int32_t, int32_t,
                               int32_t rowCount, int32_t rowBytes) {
    if (!rows || rowCount < 0)
        return 0;
    bool ok = false;
    TheRegistry().With(display, [&](std::unique_ptr<Display> &entry) {
        Display &d = *entry;
        const int32_t width = d.rect.right - d.rect.left, height = d.rect.bottom - d.rect.top;
        // Longer source rows are accepted and their extra bytes skipped; a short row length
        // rejects the whole call before anything is copied.
        if (int64_t(rowBytes) < int64_t(width) * d.bytesPerPixel)
            return;
        ok = true;
        const uint8_t *src = static_cast<const uint8_t *>(rows);
        // d.rows carries over between calls. With height 10 and 8 rows collected, a call with 5
        // rows copies 2, drops 3 and still returns 1.
        for (int32_t i = 0; i < rowCount && d.rows < height; ++i, ++d.rows) {
            const uint8_t *s = src + size_t(i) * size_t(rowBytes);
            uint8_t *p = d.bits.data() + size_t(d.rows) * d.stride;
            for (int32_t x = 0; x < width; ++x, p += 3) {
                if (d.bytesPerPixel == 3) {
                    // The source is red first, the bitmap blue first.
                    p[0] = s[3 * x + 2];
                    p[1] = s[3 * x + 1];
                    p[2] = s[3 * x];
                } else {
                    p[0] = p[1] = p[2] = s[x];
                }
            }
        }
    });
    return ok ? 1 : 0;
}

// The entry leaves the registry before drawing, so the display is gone and its pixels are freed
// even when drawing fails and 0 is returned.
int32_t Q32CALL disp32ShowEnd(uintptr_t display) {
    std::optional<std::unique_ptr<Display>> taken = TheRegistry().Remove(display);
    if (!taken)
        return 0;
    const std::unique_ptr<Display> d = std::move(*taken);
    const int32_t width = d->rect.right - d->rect.left, height = d->rect.bottom - d->rect.top;
    const BITMAPINFO bi = TopDownDib24(width, height);
    // Rows never delivered stay black.
    const int lines =
        SetDIBitsToDevice(d->dc, d->rect.left, d->rect.top, DWORD(width), DWORD(height), 0, 0, 0,
                          UINT(height), d->bits.data(), &bi, DIB_RGB_COLORS);
    return lines > 0 ? 1 : 0;
}

} // extern "C"
