// The palette strip: a colour table drawn as a horizontal band, and showing
// a host image in a rectangle of a device context.
#ifndef Q32_UI_STRIP_H
#define Q32_UI_STRIP_H

#include "q32txtur.h"

#include <windows.h>

namespace q32 {

// Colour-table entry shown in column i of a strip of the given width
// (width > 0, 0 <= i < width): (i · 256) / width, never above 255.
inline int32_t StripEntry(int32_t column, int32_t width) {
    return int32_t((int64_t(column) * 256) / width);
}

// Makes a 24-bit image of width × height whose every row is the colour
// table of the keys with the hue shift (q32Get256ColorTable, rotation 0),
// column i showing StripEntry(i, width).  An image already in the slot is
// released first.  1 with the image in the slot; 0 with the slot empty on
// failure or for a width or height below 1.
int32_t BuildPaletteStrip(BufferHandle *slot, int32_t width, int32_t height, int32_t keyCount,
                          int32_t hue, const ColorEntry *keys);

// Shows the image in the rectangle of the device context through the
// host's display services.  The image must be as large as the rectangle; it
// is not released.  1 when shown, 0 when nothing was drawn.
int32_t PaintImageInRect(HDC dc, BufferHandle image, const RECT &rect);

} // namespace q32

#endif
