// Palette strip image and its display.
#include "ui/strip.h"

#include "q32global.h"
#include "q32host.h"

#include <cstring>

namespace q32 {

int32_t BuildPaletteStrip(BufferHandle *slot, int32_t width, int32_t height, int32_t keyCount,
                          int32_t hue, const ColorEntry *keys) {
    if (!slot)
        return 0;
    // The old image goes before the size check, so a width or height below 1 still leaves the slot
    // empty.
    if (*slot) {
        buf32Free(*slot);
        *slot = 0;
    }
    if (width < 1 || height < 1)
        return 0;
    buf32Alloc(slot, 24, width, height, 2, 0);
    if (!*slot)
        return 0;
    bool ok = false;
    void *pixels = nullptr;
    const bool locked = buf32Lock(*slot, Q32_LOCK_WRITE, &pixels) != 0 && pixels;
    // 256 entries of 3 bytes; GPTR zeroes them, so entries that no rising key pair covers come out
    // black, not as leftover memory.
    uint8_t *table = locked ? static_cast<uint8_t *>(GlobalAlloc(GPTR, 768)) : nullptr;
    if (table) {
        q32Get256ColorTable(keyCount, keys, hue, 0, table);
        // The pointer runs on from row to row, so rows are packed without padding. At width 100
        // the last column, 99, takes entry 253, table bytes 759 to 761.
        uint8_t *p = static_cast<uint8_t *>(pixels);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t i = 0; i < width; ++i, p += 3)
                std::memcpy(p, table + 3 * StripEntry(i, width), 3);
        ok = true;
        GlobalFree(GlobalHandle(table));
    }
    if (locked)
        buf32Unlock(*slot);
    if (!ok) {
        buf32Free(*slot);
        *slot = 0;
    }
    return ok ? 1 : 0;
}

int32_t PaintImageInRect(HDC dc, BufferHandle image, const RECT &rect) {
    uint32_t background;
    std::memset(&background, 128, sizeof background);
    int32_t w = 0, h = 0, u = 0;
    buf32GetWHU(image, &w, &h, &u);
    // Only u is kept from the image; the rectangle sets the size. As u starts at 0, a lookup that
    // leaves it unset ends below.
    w = rect.right - rect.left;
    h = rect.bottom - rect.top;
    if (u < 1 || w < 1 || h < 1)
        return 0;
    // Multiplied in 64 bits so that a large rectangle cannot wrap past the limit, which also keeps
    // w * u within int32_t.
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * uint64_t(u);
    if (bytes > 0x7FFFFFFFu)
        return 0;
    void *staging = GlobalAlloc(GMEM_FIXED, SIZE_T(bytes));
    if (!staging)
        return 0;
    uintptr_t display = 0;
    int32_t result = 0;
    if (disp32ShowInit(&display, dc, 8 * u, rect.left, rect.top, rect.right, rect.bottom, 0, 0,
                       0)) {
        buf32GetMemWithBC(image, 0, 0, w, h, staging, &background);
        if (disp32ShowData(display, staging, 0, 0, h, w * u)) {
            disp32ShowEnd(display);
            result = 1;
        }
    }
    GlobalFree(GlobalHandle(staging));
    return result;
}

} // namespace q32
