// The generator's frame (inputs, working memory, output, clean-up) and its
// noise path: gradient noise, difference noise and turbulence over the first
// tile, copied into the rest of the image.  Beside it in src/synth: the
// emboss path (emboss.cpp), the progress hook (progress.h), the error words
// (errors.h), the patterns and the noise kernels.
#include "synth/render.h"

#include "color/blocks.h"
#include "color/colortable.h"
#include "q32global.h"
#include "q32host.h"
#include "synth/errors.h"
#include "synth/frame.h"
#include "synth/pattern.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define Q32_RENDER_SSE2 1
#endif

namespace q32 {

namespace {

constexpr double kHundredth = 0.01;
// Largest noise period the basis supports.
constexpr int32_t kMaxPeriod = 65534;

// A block of global memory owned by one render.
struct Block {
    HGLOBAL handle = nullptr;
    void *data = nullptr;
};

// Movable blocks are locked; fixed ones are their own address.  Zero-filled
// either way; a request of 0 bytes still gets a block of 1.
bool Allocate(Block &b, uint64_t bytes, bool movable) {
    if (bytes > uint64_t(std::numeric_limits<SIZE_T>::max()))
        return false;
    b.handle = GlobalAlloc(movable ? GHND : GPTR, SIZE_T(std::max<uint64_t>(bytes, 1)));
    if (!b.handle)
        return false;
    b.data = movable ? GlobalLock(b.handle) : b.handle;
    if (!b.data) {
        GlobalFree(b.handle);
        b.handle = nullptr;
        return false;
    }
    return true;
}

void Release(Block &b, bool movable) {
    if (!b.handle)
        return;
    if (movable)
        GlobalUnlock(b.handle);
    GlobalFree(b.handle);
    b = Block{};
}

// Bytes per pixel of an image, 0 when the handle names none.
int32_t BytesPerPixel(BufferHandle image) {
    int32_t w = 0, h = 0, bpp = 0;
    if (!image || !buf32GetWHU(image, &w, &h, &bpp))
        return 0;
    return bpp;
}

// Copies pixels c0 … width − 1 of row r from their counterparts in tile row
// src; with a mask, pixels whose mask byte is 0 are left as they are.
void CopyFromTile(Frame &f, int32_t r, int32_t c0, int64_t src, int64_t tileWidth) {
    const int32_t w = f.width;
    uint8_t *row = Pixel(f, r, 0);
    const uint8_t *tile = Pixel(f, src, 0);
    uint8_t *irow = f.index ? f.index + At(f, r, 0) : nullptr;
    const uint8_t *itile = f.index ? f.index + At(f, src, 0) : nullptr;
    if (f.mask) {
        const uint8_t *m = f.mask + At(f, r, 0);
        for (int32_t c = c0; c < w; ++c) {
            if (!m[c])
                continue;
            const int64_t sc = c % tileWidth;
            std::memcpy(row + 3 * size_t(c), tile + 3 * size_t(sc), 3);
            if (irow)
                irow[c] = itile[sc];
        }
        return;
    }
    for (int64_t c = c0; c < w;) {
        const int64_t sc = c % tileWidth;
        const int64_t n = std::min<int64_t>(tileWidth - sc, w - c);
        std::memmove(row + 3 * size_t(c), tile + 3 * size_t(sc), 3 * size_t(n));
        if (irow)
            std::memmove(irow + c, itile + sc, size_t(n));
        c += n;
    }
}

// Row r of the working image (and of the index copy) repeats its first n
// pixels to the end: doubling copies of what is already in place.
void RepeatRun(Frame &f, int32_t r, int64_t n) {
    const size_t w = size_t(f.width);
    uint8_t *row = Pixel(f, r, 0);
    for (size_t have = 3 * size_t(n), total = 3 * w; have < total;) {
        const size_t k = std::min(have, total - have);
        std::memcpy(row + have, row, k);
        have += k;
    }
    if (f.index) {
        uint8_t *irow = f.index + At(f, r, 0);
        for (size_t have = size_t(n); have < w;) {
            const size_t k = std::min(have, w - have);
            std::memcpy(irow + have, irow, k);
            have += k;
        }
    }
}

// True when row r has no mask, or a mask without a 0 byte.
bool RowUnmasked(const Frame &f, int32_t r) {
    return !f.mask || !std::memchr(f.mask + At(f, r, 0), 0, size_t(f.width));
}

// Pixels c0 … width − 1 of row r from their counterparts in tile row src.
void CopyRow(Frame &f, int32_t r, int32_t c0, int64_t src, int64_t tileWidth) {
    if (!RowUnmasked(f, r)) {
        CopyFromTile(f, r, c0, src, tileWidth);
        return;
    }
    if (c0 > 0) { // the tile's own row: its first tileWidth pixels are done
        RepeatRun(f, r, tileWidth);
        return;
    }
    // A row below the tile.  Row src is complete only when its mask left
    // none of its copies out; otherwise only its tile part is taken.
    const size_t n =
        tileWidth < f.width && !RowUnmasked(f, int32_t(src)) ? size_t(tileWidth) : size_t(f.width);
    std::memcpy(Pixel(f, r, 0), Pixel(f, src, 0), 3 * n);
    if (f.index)
        std::memcpy(f.index + At(f, r, 0), f.index + At(f, src, 0), n);
    if (n < size_t(f.width))
        RepeatRun(f, r, tileWidth);
}

// Columns of the tile evaluated at once.
constexpr int32_t kChunk = 256;

// The colour table's entries as doubles, four to an entry (red, green, blue,
// 0), for the blends of betterQuality.
struct BlendTable {
    double e[256][4];
    explicit BlendTable(const uint8_t *table) {
        for (int i = 0; i < 256; ++i) {
            for (int k = 0; k < 3; ++k)
                e[i][k] = double(table[3 * i + k]);
            e[i][3] = 0.0;
        }
    }
};

// Grey levels g[0 … n) clamped and coloured into rgb, and into idx where it
// is not null.  With blends the three channels go through two SSE2 vectors,
// each lane with ColorLookup's operations; a colour that another follows is
// stored as four bytes, the fourth overwritten by the next.
template <bool Better>
void ColourRow(const uint8_t *table, const BlendTable &bt, const double *g, int32_t n, uint8_t *rgb,
               uint8_t *idx) {
    int32_t j = 0;
#ifdef Q32_RENDER_SSE2
    if (Better) {
        for (; j < n; ++j) {
            const double v = ClampGrey(g[j]);
            const int32_t i = int32_t(v);
            const int32_t i1 = i + 1 >= 256 ? 255 : i + 1;
            const double f = v - double(i);
            const __m128d nf = _mm_set1_pd(1.0 - f), fv = _mm_set1_pd(f);
            const __m128d lo = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(bt.e[i]), nf),
                                          _mm_mul_pd(_mm_loadu_pd(bt.e[i1]), fv));
            const __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(bt.e[i] + 2), nf),
                                          _mm_mul_pd(_mm_loadu_pd(bt.e[i1] + 2), fv));
            const __m128i t = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
            const __m128i b = _mm_packus_epi16(_mm_packs_epi32(t, t), t);
            const uint32_t word = uint32_t(_mm_cvtsi128_si32(b));
            uint8_t *out = rgb + 3 * size_t(j);
            if (j + 1 < n) {
                std::memcpy(out, &word, 4);
            } else {
                out[0] = uint8_t(word);
                out[1] = uint8_t(word >> 8);
                out[2] = uint8_t(word >> 16);
            }
            if (idx)
                idx[j] = uint8_t(i);
        }
    }
#else
    (void)bt;
#endif
    for (; j < n; ++j) {
        const double v = ClampGrey(g[j]);
        ColorLookup(table, v, Better, rgb + 3 * size_t(j));
        if (idx)
            idx[j] = uint8_t(int32_t(v));
    }
}

} // namespace

int32_t RenderNoisePath(Frame &f) {
    const TextureData &td = *f.record;
    const int32_t period = td.maxRandom;
    const double p = f.period;
    BuildNoiseBasis(period, f.basis);
    ExtendNoiseBasis(f.basis);

    const int32_t coorType = td.coorType;
    const int32_t noiseType = td.noiseType;
    const int32_t kind = td.backImage;
    const double z0 = f.z0;
    double y = 0.0, z = 0.0; // coorType outside 1 … 4: Z stays 0
    if (coorType == 1)
        z = z0;
    else if (coorType == 2)
        y = z0;
    // coorType 3 and 4 give every point a Z of its own.
    const bool zPerPoint = coorType == 3 || coorType == 4;

    ProgressBegin(f.progress, *f.progress.hook, f.byteSize);

    // Locals: the stores into the image could otherwise alias the frame.
    const int32_t tileWidth = int32_t(std::min<int64_t>(f.tileWidth, f.width));
    const int64_t tileHeight = std::min<int64_t>(f.tileHeight, f.height);
    const int32_t xSize = td.xSize, ySize = td.ySize;
    const bool patternOn = f.patternOn, better = f.better;
    const uint8_t *const table = f.table;
    const BlendTable blend(table);
    const double sx = f.sx;
    double xs[kChunk], zs[kChunk], nv[kChunk];
    for (int32_t r = 0; r < f.height; ++r) {
        const double v = Fold(double(r) * f.sy, p);
        if (coorType == 2)
            z = v;
        else
            y = v;
        if (r < tileHeight) {
            uint8_t *out = Pixel(f, r, 0);
            uint8_t *idx = f.index ? f.index + At(f, r, 0) : nullptr;
            for (int32_t c0 = 0, m = 0; c0 < tileWidth; c0 += m) {
                m = std::min(kChunk, tileWidth - c0);
                for (int32_t j = 0; j < m; ++j)
                    xs[j] = Fold(double(c0 + j) * sx, p);
                // Noise value n of every column: the sum scaled and offset.
                if (zPerPoint) {
                    for (int32_t j = 0; j < m; ++j)
                        zs[j] = coorType == 3 ? Fold(double(c0 + j) * f.sy + z0, p)
                                              : Fold(xs[j] + y, p);
                    if (noiseType == Q32_NOISE_GRADIENT) {
                        for (int32_t j = 0; j < m; ++j)
                            nv[j] = LatticeNoise(xs[j], y, zs[j], period, f.basis);
                    } else if (noiseType == Q32_NOISE_DIFFERENCE) {
                        for (int32_t j = 0; j < m; ++j)
                            nv[j] = DiffNoiseSum(xs[j], y, zs[j], period, 1.0, f.topOctave,
                                                 f.divisor, f.bias, f.sx, f.sy, f.sy, f.basis);
                    } else {
                        for (int32_t j = 0; j < m; ++j)
                            nv[j] =
                                TurbulenceSum(xs[j], y, zs[j], period, 1.0, f.topOctave, f.basis);
                    }
                } else if (noiseType == Q32_NOISE_GRADIENT) {
                    LatticeNoiseRow(xs, m, y, z, period, f.basis, nv);
                } else if (noiseType == Q32_NOISE_DIFFERENCE) {
                    DiffNoiseSumRow(xs, m, y, z, period, 1.0, f.topOctave, f.divisor, f.bias, f.sx,
                                    f.sy, f.sy, f.basis, nv);
                } else {
                    TurbulenceSumRow(xs, m, y, z, period, 1.0, f.topOctave, f.basis, nv);
                }
                // Grey level of every column: the pattern over the noise value,
                // or the texture value tv (the lattice noise plus 0.5, or the
                // scaled sum) · 255.
                double *grey = xs;
                if (noiseType != Q32_NOISE_GRADIENT) {
                    const double scale = f.scale, offset = f.offset;
                    for (int32_t j = 0; j < m; ++j)
                        nv[j] = nv[j] * scale + offset;
                }
                if (patternOn) {
                    BackgroundPatternRow(kind, c0, r, m, xSize, ySize, period, nv, grey);
                } else if (noiseType == Q32_NOISE_GRADIENT) {
                    for (int32_t j = 0; j < m; ++j)
                        grey[j] = (nv[j] + 0.5) * 255.0;
                } else {
                    for (int32_t j = 0; j < m; ++j)
                        grey[j] = nv[j] * 255.0;
                }
                if (better)
                    ColourRow<true>(table, blend, grey, m, out + 3 * size_t(c0),
                                    idx ? idx + c0 : nullptr);
                else
                    ColourRow<false>(table, blend, grey, m, out + 3 * size_t(c0),
                                     idx ? idx + c0 : nullptr);
            }
            if (tileWidth < f.width)
                CopyRow(f, r, int32_t(tileWidth), r, tileWidth);
        } else {
            CopyRow(f, r, 0, r % tileHeight, tileWidth);
        }
        if (!ProgressRow(f.progress, f.rowBytes))
            return Q32_ERR_CANCELLED;
    }
    return 0;
}

namespace {

bool PeriodOk(const TextureData &td) {
    return td.maxRandom >= 1 && td.maxRandom <= kMaxPeriod;
}

// Records that render nothing (no call back, no error code): no keys, a key
// array smaller than colorCount claims (not read past its block), negative
// sizes; on the noise paths a period the basis cannot take (1 … 65534) or a
// tile beyond 32 bits.  The emboss path builds no basis and copies no tile,
// so it takes any period.
bool Renderable(const TextureData &td) {
    if (td.colorCount <= 0 || !td.colors || !BlockHoldsKeys(td.colors, td.colorCount))
        return false;
    if (td.xSize < 0 || td.ySize < 0)
        return false;
    const int64_t tileWidth = int64_t(td.maxRandom) * td.xSize;
    const int64_t tileHeight = int64_t(td.ySize) * td.maxRandom;
    return td.noiseType == Q32_NOISE_EMBOSS ||
           (PeriodOk(td) && tileWidth <= INT32_MAX && tileHeight <= INT32_MAX);
}

// The values the paths take from the record, read once.
void DeriveValues(Frame &f, const TextureData &td) {
    f.record = &td;
    f.period = double(td.maxRandom);
    f.sx = td.xSize == 0 ? 1.1 : 1.0 / double(td.xSize);
    f.sy = td.ySize == 0 ? 1.1 : 1.0 / double(td.ySize);
    f.z0 = double(td.xyzCoor) * kHundredth;
    f.scale = double(td.amplitude) * kHundredth;
    f.offset = double(td.shift) * kHundredth;
    f.topOctave = double(td.hiFreq);
    f.divisor = double(td.dnoiseFact) * kHundredth;
    f.bias = double(td.dnoiseBias) * kHundredth;
    f.better = td.betterQuality != 0;
    f.patternOn = td.backImage >= 1 && td.backImage <= 16;
    // A size of 0 gives no tile: every pixel is computed.
    const int64_t tileWidth = int64_t(td.maxRandom) * td.xSize;
    const int64_t tileHeight = int64_t(td.ySize) * td.maxRandom;
    f.tileWidth = tileWidth > 0 ? tileWidth : INT64_MAX;
    f.tileHeight = tileHeight > 0 ? tileHeight : INT64_MAX;
}

} // namespace

int32_t RenderTexture(BufferHandle mask, BufferHandle dest, BufferHandle index, uint8_t *tableOut,
                      const TextureData &record, const ProgressHook &callerHook) {
    // The callback may change or free the caller's record or hook: the render
    // reads only these copies (the keys are read into the colour table before
    // the first call).
    const TextureData td = record;
    const ProgressHook hook = callerHook;
    if (!Renderable(td))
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
    DeriveValues(f, td);
    f.width = width;
    f.height = height;
    f.rowBytes = int64_t(bpp) * width;
    f.byteSize = std::max<int64_t>(info.word[Q32_INFO_BYTE_SIZE], 0);
    f.progress.hook = &hook;

    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    const uint64_t imageBytes = std::max<uint64_t>(uint64_t(f.byteSize), 3 * pixels);
    // The emboss path allocates the basis too, but never reads it.
    const int32_t basisCount = PeriodOk(td) ? td.maxRandom : 1;
    const uint64_t entries = 2 * (uint64_t(basisCount) + 1);

    Block gradients, permutation, table, maskCopy, image, indexCopy;
    int32_t error = 0;
    if (!Allocate(gradients, entries * sizeof(Gradient), true) ||
        !Allocate(permutation, entries * sizeof(int32_t), true) || !Allocate(table, 768, true) ||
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
