// q32ReGenerateTexture: an 8-bit index image mapped through a colour table
// into a 24-bit image.
#include "color/blocks.h"
#include "color/packed.h"
#include "color/palettes.h"
#include "q32ext.h"
#include "q32global.h"
#include "q32host.h"
#include "q32txtur.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define Q32_RECOLOUR_SSE2 1
#endif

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

// Maps n index bytes to 3n colour bytes.  stream: large images, written past
// the cache, as they will not be read back soon.
void MapRow(const uint8_t *in, uint8_t *out, int32_t n, const uint8_t *table,
            const uint64_t *packed, bool stream) {
    int32_t x = 0;
#if defined(Q32_PACKED_STORES) && defined(Q32_RECOLOUR_SSE2)
    if (stream) {
        // Single pixels up to a 16-byte boundary, then 16 pixels per 48 bytes.
        for (; x < n && (reinterpret_cast<uintptr_t>(out) & 15) != 0; ++x, out += 3)
            std::memcpy(out, table + 3 * size_t(in[x]), 3);
        uint64_t w[6];
        for (; x + 16 <= n; x += 16, out += 48) {
            q32::Lookup8(in + x, packed, w);
            q32::Lookup8(in + x + 8, packed, w + 3);
            __m128i *o = reinterpret_cast<__m128i *>(out);
            _mm_stream_si128(o, _mm_set_epi64x(int64_t(w[1]), int64_t(w[0])));
            _mm_stream_si128(o + 1, _mm_set_epi64x(int64_t(w[3]), int64_t(w[2])));
            _mm_stream_si128(o + 2, _mm_set_epi64x(int64_t(w[5]), int64_t(w[4])));
        }
    }
#else
    (void)stream;
#endif
    q32::LookupRow(in + x, n - x, table, packed, out);
}

// Images above this many destination bytes are written with streaming stores.
constexpr int64_t kStreamBytes = int64_t(8) << 20;

// Rows of w index bytes, inStride apart, mapped to rows of 3w colour bytes,
// outStride apart.
void MapRows(const uint8_t *in, ptrdiff_t inStride, uint8_t *out, ptrdiff_t outStride, int32_t w,
             int32_t h, const uint8_t *table) {
    const bool stream = int64_t(w) * h * 3 > kStreamBytes;
    uint64_t packed[256];
    q32::PackTable(table, packed);
    for (int32_t y = 0; y < h; ++y)
        MapRow(in + ptrdiff_t(y) * inStride, out + ptrdiff_t(y) * outStride, w, table, packed,
               stream);
#ifdef Q32_RECOLOUR_SSE2
    if (stream)
        _mm_sfence();
#endif
}

} // namespace

extern "C" int32_t Q32CALL q32ReGenerateTexture(RecolourRequest request) {
    Image dst, src;
    if (!Describe(request.dest, 3, &dst) || !Describe(request.source, 1, &src))
        return 0;

    uint8_t *owned = nullptr;
    const uint8_t *table;
    if (request.mode == Q32_RECOLOUR_PALETTE) {
        const uint32_t choice = uint32_t(request.choice);
        owned = static_cast<uint8_t *>(GlobalAlloc(GPTR, 768));
        if (!owned)
            return 0;
        // A palette number outside 1 … kPaletteCount leaves the table black; a valid
        // one fails only when memory runs out.
        const int32_t palette = int32_t(choice >> 16);
        if (!q32GetPredefined256ColorTable(palette, int32_t(choice & 0xFFFFu), nullptr, nullptr,
                                           owned) &&
            palette >= 1 && palette <= q32::kPaletteCount) {
            q32::FreeBlock(owned);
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
            MapRows(static_cast<const uint8_t *>(srcPixels), src.width,
                    static_cast<uint8_t *>(dstPixels), 3 * ptrdiff_t(dst.width), width, height,
                    table);
        } else {
            result = 0;
        }
        if (srcLocked)
            buf32Unlock(request.source);
        if (dstLocked)
            buf32Unlock(request.dest);
    }
    if (owned)
        q32::FreeBlock(owned);
    return result;
}

extern "C" int32_t Q32CALL q32RecolourRows(Q32RecolourRowsRequest *request) {
    if (!request)
        return 0;
    Q32RecolourRowsRequest &q = *request;
    q.error = 0;
    if (q.size < sizeof(Q32RecolourRowsRequest) || !q.index || !q.table || !q.rgb)
        q.error = Q32_ERR_BAD_REQUEST;
    else if (q.w < 1 || q.h < 1)
        q.error = Q32_ERR_BAD_RECT;
    else if (uint64_t(q.w) * uint64_t(q.h) * 3 > uint64_t(INT32_MAX))
        q.error = Q32_ERR_TOO_LARGE;
    else if (q.indexStride < q.w || q.rgbStride < 3 * int64_t(q.w))
        q.error = Q32_ERR_BAD_STRIDE;
    if (q.error)
        return 0;
    MapRows(q.index, q.indexStride, q.rgb, q.rgbStride, q.w, q.h, q.table);
    return 1;
}
