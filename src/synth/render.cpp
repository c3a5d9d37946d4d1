// The generator's frame: inputs, working memory, output and clean-up of one
// render, around its two paths (noise_path.cpp, emboss.cpp).
#include "synth/render.h"

#include "color/blocks.h"
#include "color/colortable.h"
#include "q32global.h"
#include "q32host.h"
#include "synth/errors.h"
#include "synth/frame.h"
#include "synth/working.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace q32 {

namespace {

constexpr double kHundredth = 0.01;

// Bytes per pixel of an image, 0 when the handle names none.
int32_t BytesPerPixel(BufferHandle image) {
    int32_t w = 0, h = 0, bpp = 0;
    if (!image || !buf32GetWHU(image, &w, &h, &bpp))
        return 0;
    return bpp;
}

bool PeriodOk(const TextureData &td) {
    return td.maxRandom >= 1 && td.maxRandom <= kMaxPeriod;
}

} // namespace

// Records that render nothing (no call back, no error code): no keys, a key
// array smaller than colorCount claims (not read past its block), negative
// sizes; on the noise paths a period the basis cannot take (1 … 65534) or a
// tile beyond 32 bits.  The emboss path builds no basis and copies no tile,
// so it takes any period.
Refusal RenderRefusal(const TextureData &td) {
    if (td.colorCount <= 0 || !td.colors)
        return kNoKeys;
    if (!BlockHoldsKeys(td.colors, td.colorCount))
        return kShortKeys;
    if (td.xSize < 0 || td.ySize < 0)
        return kNegativeSize;
    if (td.noiseType == Q32_NOISE_EMBOSS)
        return kRenders;
    if (!PeriodOk(td))
        return kBadPeriod;
    const int64_t tileWidth = int64_t(td.maxRandom) * td.xSize;
    const int64_t tileHeight = int64_t(td.ySize) * td.maxRandom;
    return tileWidth <= INT32_MAX && tileHeight <= INT32_MAX ? kRenders : kTileTooLarge;
}

Derived DeriveValues(const TextureData &td, uint32_t seed) {
    // A size of 0 gives no tile: every pixel is computed.
    const int64_t tileWidth = int64_t(td.maxRandom) * td.xSize;
    const int64_t tileHeight = int64_t(td.ySize) * td.maxRandom;
    return {.noiseType = td.noiseType,
            .coorType = td.coorType,
            .kind = td.backImage,
            .xSize = td.xSize,
            .ySize = td.ySize,
            .period = td.maxRandom,
            .hiFreq = td.hiFreq,
            .xyzCoor = td.xyzCoor,
            .amplitude = double(td.amplitude),
            .P = double(td.maxRandom),
            .sx = td.xSize == 0 ? 1.1 : 1.0 / double(td.xSize),
            .sy = td.ySize == 0 ? 1.1 : 1.0 / double(td.ySize),
            .z0 = double(td.xyzCoor) * kHundredth,
            .scale = double(td.amplitude) * kHundredth,
            .offset = double(td.shift) * kHundredth,
            .topOctave = double(td.hiFreq),
            .divisor = double(td.dnoiseFact) * kHundredth,
            .bias = double(td.dnoiseBias) * kHundredth,
            .better = td.betterQuality != 0,
            .patternOn = td.backImage >= 1 && td.backImage <= 16,
            .tileWidth = tileWidth > 0 ? tileWidth : INT64_MAX,
            .tileHeight = tileHeight > 0 ? tileHeight : INT64_MAX,
            .seed = seed};
}

int32_t RenderTexture(BufferHandle mask, BufferHandle dest, BufferHandle index, uint8_t *tableOut,
                      const TextureData &record, const ProgressHook &callerHook) {
    // The callback may change or free the caller's record or hook: the render
    // reads only these copies (the keys are read into the colour table before
    // the first call).
    const TextureData td = record;
    const ProgressHook hook = callerHook;
    if (RenderRefusal(td) != kRenders)
        return 0;

    BufferInfo info;
    std::memset(&info, 0, sizeof info);
    buf32GetInfo(dest, &info);
    const int32_t bpp = info.word[Q32_INFO_BYTES_PER_PIXEL];
    const int32_t width = info.word[Q32_INFO_WIDTH];
    const int32_t height = info.word[Q32_INFO_HEIGHT];
    if (bpp != 3 || width < 0 || height < 0)
        return 0;
    if (mask && BytesPerPixel(mask) != 1)
        mask = 0;
    if (index && BytesPerPixel(index) != 1)
        index = 0;

    Frame f{};
    static_cast<Derived &>(f) = DeriveValues(td);
    f.width = width;
    f.height = height;
    f.rowBytes = int64_t(bpp) * width;
    f.byteSize = std::max<int64_t>(info.word[Q32_INFO_BYTE_SIZE], 0);
    f.progress.hook = &hook;

    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    const uint64_t imageBytes = std::max<uint64_t>(uint64_t(f.byteSize), 3 * pixels);
    // The emboss path allocates the basis too, but never reads it.
    const int32_t basisCount = PeriodOk(td) ? td.maxRandom : 1;

    Block gradients, permutation, table, maskCopy, image, indexCopy;
    int32_t error = 0;
    if (!AllocateBasis(gradients, permutation, basisCount) || !Allocate(table, 768, true) ||
        (mask && !Allocate(maskCopy, pixels, false)) || !Allocate(image, imageBytes, false) ||
        (index && !Allocate(indexCopy, pixels, false)))
        error = Q32_ERR_NO_MEMORY;

    if (!error) {
        f.basis.gradients = static_cast<Gradient *>(gradients.data);
        f.basis.permutation = static_cast<int32_t *>(permutation.data);
        f.basis.count = basisCount;
        f.table = static_cast<uint8_t *>(table.data);
        f.mask = static_cast<uint8_t *>(maskCopy.data);
        f.image = static_cast<uint8_t *>(image.data);
        f.index = static_cast<uint8_t *>(indexCopy.data);
        if (mask)
            buf32GetMem(mask, 0, 0, width, height, f.mask);
        if (!BuildColorTable(td.colorCount, td.colors, td.hue, 0, f.table))
            error = Q32_ERR_NO_MEMORY;
        else
            error = td.noiseType == Q32_NOISE_EMBOSS ? RenderEmbossPath(f) : RenderNoisePath(f);
    }

    if (!error) {
        buf32MergeMem(dest, 0, 0, f.image, width, height);
        if (index)
            buf32MergeMem(index, 0, 0, f.index, width, height);
        if (tableOut)
            std::memcpy(tableOut, f.table, 768);
    } else {
        ReportError(error, kErrGenerator);
    }

    Release(maskCopy, false);
    Release(image, false);
    Release(indexCopy, false);
    ProgressEnd(hook);
    Release(gradients, true);
    Release(permutation, true);
    Release(table, true);
    return error ? 0 : 1;
}

} // namespace q32
