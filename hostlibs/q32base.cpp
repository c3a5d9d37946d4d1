// Image-buffer stand-in: 8- and 24-bit images in a registry of handles.
// Handles are never reused, so a freed or invented handle names nothing and
// is answered without being dereferenced.  Every area is clipped to the
// image.
#include "q32hostext.h"

#include "q32blocks.h"
#include "q32registry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Pixels of large images are kept for reuse when they are freed (never
// destroyed: images may outlive statics).
q32reg::BlockCache &TheCache() {
    static q32reg::BlockCache *c = new q32reg::BlockCache;
    return *c;
}

// Zero-filled pixel memory.
struct Pixels {
    struct Release {
        size_t count, capacity;
        void operator()(uint8_t *p) const { TheCache().Release({p, capacity}); }
    };
    std::unique_ptr<uint8_t, Release> bytes{nullptr, Release{0, 0}};
    bool Assign(size_t n) {
        const q32reg::Block b = TheCache().Allocate(n, true);
        bytes = {static_cast<uint8_t *>(b.data), Release{n, b.capacity}};
        return bool(bytes);
    }
    uint8_t *Data() const { return bytes.get(); }
    size_t Size() const { return bytes ? bytes.get_deleter().count : 0; }
};

struct Image {
    int32_t bpp; // bytes per pixel: 1 or 3
    int32_t width;
    int32_t height;
    Pixels pixels;
    int32_t locks = 0;
};

// A reference taken under the lock keeps an image alive after it: the last
// one, wherever it is dropped, releases the pixels outside the lock.
using Registry = q32reg::Registry<BufferHandle, std::shared_ptr<Image>>;

Registry &TheRegistry() {
    static Registry *r = new Registry;
    return *r;
}

std::shared_ptr<Image> FindImage(BufferHandle h) {
    return TheRegistry().Find(h).value_or(nullptr);
}

// Largest image: its byte size and its row bytes must fit BufferInfo's
// 32-bit words.
constexpr int64_t kMaxBytes = 0x7FFFFFFF;

// Copies between an image and packed rows of an area at (x, y), clipped.
// toImage: rows → image; otherwise image → rows.
void Transfer(Image &img, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t *rows, bool toImage) {
    if (w <= 0 || h <= 0)
        return;
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, img.width);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + h, img.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const size_t bpp = img.bpp;
    const size_t span = size_t(x1 - x0) * bpp;
    for (int64_t row = y0; row < y1; ++row) {
        uint8_t *mem = rows + (size_t(row - y) * size_t(w) + size_t(x0 - x)) * bpp;
        uint8_t *pix = img.pixels.Data() + (size_t(row) * size_t(img.width) + size_t(x0)) * bpp;
        if (toImage)
            std::memcpy(pix, mem, span);
        else
            std::memcpy(mem, pix, span);
    }
}

} // namespace

extern "C" {

int32_t Q32CALL buf32Alloc(BufferHandle *slot, int32_t bitsPerPixel, int32_t width, int32_t height,
                           int32_t, int32_t) {
    Registry &r = TheRegistry();
    if (r.FailsNow())
        return 0;
    if (!slot || (bitsPerPixel != 8 && bitsPerPixel != 24) || width < 0 || height < 0)
        return 0;
    const int64_t rowBytes = int64_t(width) * (bitsPerPixel / 8);
    if (rowBytes > kMaxBytes)
        return 0;
    const int64_t bytes = rowBytes * height;
    if (bytes > kMaxBytes)
        return 0;
    std::shared_ptr<Image> img;
    try {
        img = std::make_shared<Image>();
        if (!img->pixels.Assign(size_t(bytes)))
            return 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    img->bpp = bitsPerPixel / 8;
    img->width = width;
    img->height = height;
    const BufferHandle h = r.Add(std::move(img));
    if (!h)
        return 0;
    *slot = h;
    return 1;
}

int32_t Q32CALL buf32Free(BufferHandle image) {
    return TheRegistry().Remove(image) ? 1 : 0;
}

int32_t Q32CALL buf32GetWHU(BufferHandle image, int32_t *width, int32_t *height,
                            int32_t *bytesPerPixel) {
    auto img = FindImage(image);
    if (!img)
        return 0;
    if (width)
        *width = img->width;
    if (height)
        *height = img->height;
    if (bytesPerPixel)
        *bytesPerPixel = img->bpp;
    return 1;
}

int32_t Q32CALL buf32GetInfo(BufferHandle image, BufferInfo *info) {
    if (!info)
        return 0;
    auto img = FindImage(image);
    if (!img)
        return 0;
    std::memset(info, 0, sizeof *info);
    info->word[0] = int32_t(sizeof *info);
    info->word[1] = img->bpp * 8;
    info->word[2] = int32_t(image);
    info->word[Q32_INFO_BYTES_PER_PIXEL] = img->bpp;
    info->word[Q32_INFO_WIDTH] = img->width;
    info->word[Q32_INFO_HEIGHT] = img->height;
    info->word[6] = img->bpp * img->width;
    info->word[Q32_INFO_BYTE_SIZE] = int32_t(img->pixels.Size());
    return 1;
}

int32_t Q32CALL buf32GetMemWithBC(BufferHandle image, int32_t x, int32_t y, int32_t width,
                                  int32_t height, void *memory, const uint32_t *background) {
    auto img = FindImage(image);
    if (!img || !memory || width < 0 || height < 0)
        return 0;
    const int64_t bytes = int64_t(width) * height * img->bpp;
    if (bytes > kMaxBytes)
        return 0;
    // Parts of the area outside the image take the background colour.
    uint8_t bg[4] = {0, 0, 0, 0};
    if (background)
        std::memcpy(bg, background, 4);
    uint8_t *out = static_cast<uint8_t *>(memory);
    for (int64_t i = 0; i < bytes; i += img->bpp)
        std::memcpy(out + i, bg, size_t(img->bpp));
    Transfer(*img, x, y, width, height, out, false);
    return 1;
}

int32_t Q32CALL buf32GetMem(BufferHandle image, int32_t x, int32_t y, int32_t width, int32_t height,
                            void *memory) {
    return buf32GetMemWithBC(image, x, y, width, height, memory, nullptr);
}

int32_t Q32CALL buf32MergeMem(BufferHandle image, int32_t x, int32_t y, const void *memory,
                              int32_t width, int32_t height) {
    auto img = FindImage(image);
    if (!img || !memory || width < 0 || height < 0)
        return 0;
    Transfer(*img, x, y, width, height, static_cast<uint8_t *>(const_cast<void *>(memory)), true);
    return 1;
}

// Lock counts change under the registry's lock: threads may lock one image
// at once (several recolourings of one shared source).
int32_t Q32CALL buf32Lock(BufferHandle image, int32_t, void **pixels) {
    if (!pixels)
        return 0;
    return TheRegistry().With(image, [&](std::shared_ptr<Image> &img) {
        ++img->locks;
        *pixels = img->pixels.Data();
    });
}

int32_t Q32CALL buf32Unlock(BufferHandle image) {
    bool unlocked = false;
    TheRegistry().With(image, [&](std::shared_ptr<Image> &img) {
        if (img->locks > 0) {
            --img->locks;
            unlocked = true;
        }
    });
    return unlocked ? 1 : 0;
}

#ifdef Q32_TEST_HOOKS
void Q32CALL buf32FailAllocation(int32_t n) {
    TheRegistry().FailAllocation(n);
}

int32_t Q32CALL buf32AllocCount(void) {
    return int32_t(TheRegistry().Allocations());
}
#endif

int32_t Q32CALL buf32LiveCount(void) {
    return int32_t(TheRegistry().Count());
}

#ifndef _WIN32
size_t Q32CALL buf32CachedBytes(void) {
    return TheCache().Stats().keptBytes;
}

size_t Q32CALL buf32TrimCache(void) {
    return TheCache().Trim();
}
#endif

} // extern "C"
