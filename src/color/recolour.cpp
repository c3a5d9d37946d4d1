// q32ReGenerateTexture: an 8-bit index image mapped through a colour table
// into a 24-bit image.
#include "q32global.h"
#include "q32host.h"
#include "q32txtur.h"

#include <algorithm>
#include <cstring>

namespace {

struct Image {
    int32_t width = 0, height = 0;
};

// Size of an image of the given bytes per pixel, or false when the handle
// names no image, the format differs, or its pixels are fewer than its size
// claims.
bool Describe(BufferHandle h, int32_t bytesPerPixel, Image *img) {
    BufferInfo info;
    std::memset(&info, 0, sizeof info);
    if (!h || !buf32GetInfo(h, &info))
        return false;
    if (info.word[Q32_INFO_BYTES_PER_PIXEL] != bytesPerPixel)
        return false;
    img->width = std::max(info.word[Q32_INFO_WIDTH], 0);
    img->height = std::max(info.word[Q32_INFO_HEIGHT], 0);
    const int64_t need = int64_t(img->width) * img->height * bytesPerPixel;
    return int64_t(uint32_t(info.word[Q32_INFO_BYTE_SIZE])) >= need;
}

} // namespace

extern "C" int32_t Q32CALL q32ReGenerateTexture(RecolourRequest request) {
    Image dst, src;
    if (!Describe(request.dest, 3, &dst) || !Describe(request.source, 1, &src))
        return 0;

    uint8_t *owned = nullptr;
    const uint8_t *table;
    if (request.mode == 2) {
        const uint32_t choice = uint32_t(request.choice);
        owned = static_cast<uint8_t *>(GlobalAlloc(GPTR, 768));
        if (!owned)
            return 0;
        // A palette number outside 1 … 53 leaves the table black; a valid
        // one fails only when memory runs out.
        const int32_t palette = int32_t(choice >> 16);
        if (!q32GetPredefined256ColorTable(palette, int32_t(choice & 0xFFFFu), nullptr, nullptr,
                                           owned) &&
            palette >= 1 && palette <= 53) {
            GlobalFree(GlobalHandle(owned));
            return 0;
        }
        table = owned;
    } else {
        table = reinterpret_cast<const uint8_t *>(request.choice);
        if (!table)
            return 0;
    }

    int32_t result = 1;
    const int32_t width = std::min(dst.width, src.width);
    const int32_t height = std::min(dst.height, src.height);
    if (width > 0 && height > 0) {
        void *srcPixels = nullptr, *dstPixels = nullptr;
        const bool srcLocked = buf32Lock(request.source, Q32_LOCK_READ, &srcPixels) != 0;
        const bool dstLocked = buf32Lock(request.dest, Q32_LOCK_WRITE, &dstPixels) != 0;
        if (srcLocked && dstLocked && srcPixels && dstPixels) {
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t *in = static_cast<const uint8_t *>(srcPixels) + size_t(y) * size_t(src.width);
                uint8_t *out = static_cast<uint8_t *>(dstPixels) + size_t(y) * size_t(dst.width) * 3;
                for (int32_t x = 0; x < width; ++x, out += 3) {
                    const uint8_t *rgb = table + 3 * size_t(in[x]);
                    out[0] = rgb[0];
                    out[1] = rgb[1];
                    out[2] = rgb[2];
                }
            }
        } else {
            result = 0;
        }
        if (srcLocked)
            buf32Unlock(request.source);
        if (dstLocked)
            buf32Unlock(request.dest);
    }
    if (owned)
        GlobalFree(GlobalHandle(owned));
    return result;
}
