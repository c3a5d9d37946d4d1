// Checks the extension's requests share: a rectangle inside its image, and
// rows as long as their strides must be.
#ifndef Q32_EXTENT_H
#define Q32_EXTENT_H

#include "q32ext.h"

#include <cstddef>
#include <cstdint>

namespace q32 {

// (x, y, w, h) inside a width × height image whose 24-bit pixels stay
// within the image limit: 0, or Q32_ERR_BAD_RECT or Q32_ERR_TOO_LARGE.
inline int32_t CheckExtent(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                           int32_t h) {
    if (width < 1 || height < 1 || w < 1 || h < 1 || x < 0 || y < 0 || x > width - w ||
        y > height - h)
        return Q32_ERR_BAD_RECT;
    if (uint64_t(width) * uint64_t(height) * 3 > uint64_t(INT32_MAX))
        return Q32_ERR_TOO_LARGE;
    return 0;
}

// True when rows at p (given) of rowBytes bytes cannot lie stride apart.
inline bool ShortRows(const void *p, ptrdiff_t stride, int64_t rowBytes) {
    return p && (stride < 0 || stride < rowBytes);
}

} // namespace q32

#endif
