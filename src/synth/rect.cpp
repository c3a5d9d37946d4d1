// Rectangles of a texture: the request checked, the small working memory of
// one call (basis, colour table, one tile row), and the noise path's
// rectangle, whose pixels are those of the first tile as the full render
// computes and copies them.
#include "synth/rect.h"

#include "color/colortable.h"
#include "q32ext.h"
#include "synth/colour_row.h"
#include "synth/extent.h"
#include "synth/noise_path.h"
#include "synth/working.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace q32 {

RectRow RectRow::Of(const RectJob &job, int32_t row) {
    const ptrdiff_t r = row;
    return {job.rgb ? job.rgb + r * job.rgbStride : nullptr,
            job.index ? job.index + r * job.indexStride : nullptr,
            job.heights ? reinterpret_cast<float *>(reinterpret_cast<uint8_t *>(job.heights) +
                                                    r * job.heightStride)
                        : nullptr};
}

float HeightOf(double v) {
    const int32_t i = int32_t(v);
    float f = float(v * 0.00390625);
    if (int32_t(f * 256.0f) > i) // rounded up onto the next level
        f = std::nextafter(f, 0.0f);
    return f;
}

namespace {

// One tile row's colours, index bytes and heights, for the tile columns the
// rectangle shows.
struct TileSegment {
    uint8_t *rgb;
    uint8_t *index;
    float *heights;
};

// Tile columns c0 … c0 + n − 1 of tile row r into seg at offset at.
void TileColumns(const RectJob &job, const BlendTable &blend, NoiseRun &run, int32_t r, double y,
                 double z, int64_t c0, int32_t n, const TileSegment &seg, int32_t at) {
    const Derived &d = *job.d;
    for (int32_t k = 0, m = 0; k < n; k += m) {
        m = std::min(kChunk, n - k);
        const double *grey = TileGreyRun(d, *job.basis, r, y, z, int32_t(c0 + k), m, run);
        ColourRow(d.better, job.table, blend, grey, m, seg.rgb + 3 * size_t(at + k),
                  seg.index ? seg.index + at + k : nullptr);
        if (seg.heights)
            for (int32_t j = 0; j < m; ++j)
                seg.heights[at + k + j] = HeightOf(ClampGrey(grey[j]));
    }
}

// Pixels [from, from + n) of seg into pixels [to, to + n) of the row.
void CopyRun(const TileSegment &seg, int64_t from, const RectRow &out, int64_t to, int64_t n) {
    if (out.rgb)
        std::memcpy(out.rgb + 3 * to, seg.rgb + 3 * from, 3 * size_t(n));
    if (out.index)
        std::memcpy(out.index + to, seg.index + from, size_t(n));
    if (out.heights)
        std::memcpy(out.heights + to, seg.heights + from, sizeof(float) * size_t(n));
}

// Row row of the texture from its tile row's segment: the tile columns of a
// whole tile row (wholeRows) or the rectangle's own.
void WriteRow(const RectJob &job, const TileSegment &seg, int64_t row, bool wholeRows, int64_t tw,
              int64_t th) {
    const int64_t x0 = job.x0, x1 = int64_t(job.x0) + job.w;
    const RectRow out = RectRow::Of(job, int32_t(row - job.y0));
    if (wholeRows) {
        for (int64_t x = x0; x < x1;) {
            const int64_t c = x % tw, m = std::min(tw - c, x1 - x);
            CopyRun(seg, c, out, x - x0, m);
            x += m;
        }
    } else {
        CopyRun(seg, 0, out, 0, job.w);
    }
    // Copies whose mask byte is 0 stay 0 (pixels of the tile itself are
    // computed whatever their mask).
    for (int64_t x = row < th ? std::max(x0, tw) : x0; job.mask && x < x1; ++x) {
        if (!job.Masked(row, x))
            continue;
        const int64_t i = x - x0;
        if (out.rgb)
            std::memset(out.rgb + 3 * i, 0, 3);
        if (out.index)
            out.index[i] = 0;
        if (out.heights)
            out.heights[i] = 0.0f;
    }
}

} // namespace

int32_t RenderNoiseRect(const RectJob &job) {
    const Derived &d = *job.d;
    // The tile as the full render lays it in this image: pixels outside it
    // are copies, or 0 where the mask is 0.
    const int64_t tw = std::min<int64_t>(d.tileWidth, job.width);
    const int64_t th = std::min<int64_t>(d.tileHeight, job.height);
    // A rectangle as wide as the tile shows all of its columns; a narrower
    // one shows its own (one run, or two across a tile edge).
    const bool wholeRows = job.w >= tw;
    const int32_t n = wholeRows ? int32_t(tw) : job.w;
    Scratch scratch;
    uint8_t *const mem = scratch.Get(8 * uint64_t(n));
    if (!mem)
        return Q32_ERR_NO_MEMORY;
    const TileSegment seg{mem, job.index ? mem + 3 * size_t(n) : nullptr,
                          job.heights ? reinterpret_cast<float *>(mem + 4 * size_t(n)) : nullptr};
    const BlendTable blend(job.table);
    NoiseRun run;
    const int64_t first = job.x0 % tw; // tile column of x0
    // The first min(h, th) rows show distinct tile rows; the rows th apart
    // below them repeat theirs.
    for (int64_t k = 0; k < std::min<int64_t>(job.h, th); ++k) {
        const int32_t r = int32_t((job.y0 + k) % th);
        double y, z;
        TileRowYZ(d, r, y, z);
        if (wholeRows) {
            TileColumns(job, blend, run, r, y, z, 0, n, seg, 0);
        } else {
            const int32_t a = int32_t(std::min<int64_t>(job.w, tw - first));
            TileColumns(job, blend, run, r, y, z, first, a, seg, 0);
            TileColumns(job, blend, run, r, y, z, 0, job.w - a, seg, a);
        }
        for (int64_t row = job.y0 + k; row < int64_t(job.y0) + job.h; row += th) {
            WriteRow(job, seg, row, wholeRows, tw, th);
            if (const int32_t error = job.RowDone())
                return error;
        }
    }
    return 0;
}

namespace {

int32_t RefusalCode(Refusal refusal) {
    switch (refusal) {
    case kNoKeys: return Q32_ERR_NO_KEYS;
    case kShortKeys: return Q32_ERR_SHORT_KEYS;
    case kNegativeSize: return Q32_ERR_NEGATIVE_SIZE;
    case kBadPeriod: return Q32_ERR_BAD_PERIOD;
    case kTileTooLarge: return Q32_ERR_TILE_TOO_LARGE;
    default: return 0;
    }
}

// What the request's fields allow, before anything is read through them.
int32_t CheckRequest(const Q32RectRequest &q) {
    if (q.size < sizeof(Q32RectRequest) || !q.data)
        return Q32_ERR_BAD_REQUEST;
    if (const int32_t error = CheckExtent(q.width, q.height, q.x, q.y, q.w, q.h))
        return error;
    if (ShortRows(q.mask, q.maskStride, q.width) ||
        ShortRows(q.rgb, q.rgbStride, 3 * int64_t(q.w)) || ShortRows(q.index, q.indexStride, q.w) ||
        ShortRows(q.heights, q.heightStride, 4 * int64_t(q.w)))
        return Q32_ERR_BAD_STRIDE;
    return 0;
}

} // namespace

int32_t RenderRectangle(Q32RectRequest &q) {
    int32_t error = CheckRequest(q);
    if (error)
        return q.error = error;
    // The record and the hook are read once: a callback may change either.
    const TextureData td = *q.data;
    const ProgressHook hook = q.hook ? *q.hook : ProgressHook{};
    if ((error = RefusalCode(RenderRefusal(td))) != 0)
        return q.error = error;
    const Derived d = DeriveValues(td, q.seed);
    const bool emboss = td.noiseType == Q32_NOISE_EMBOSS;

    Block gradients, permutation, table;
    if (!AllocateBasis(gradients, permutation, emboss ? 1 : td.maxRandom) ||
        !Allocate(table, 768, true))
        error = Q32_ERR_NO_MEMORY;
    NoiseBasis basis{static_cast<Gradient *>(gradients.data),
                     static_cast<int32_t *>(permutation.data),
                     0,
                     0,
                     nullptr,
                     nullptr};
    uint8_t *const colours = static_cast<uint8_t *>(table.data);
    if (!error && !BuildColorTable(td.colorCount, td.colors, td.hue, 0, colours))
        error = Q32_ERR_NO_MEMORY;
    if (!error) {
        if (!emboss)
            PrepareBasis(d, basis);
        Progress progress{};
        const bool reports = hook.callback != nullptr;
        if (reports)
            ProgressBegin(progress, hook, 3 * int64_t(q.w) * q.h);
        const RectJob job{&d,
                          &basis,
                          colours,
                          q.width,
                          q.height,
                          q.x,
                          q.y,
                          q.w,
                          q.h,
                          q.mask,
                          q.maskStride,
                          q.rgb,
                          q.rgbStride,
                          q.index,
                          q.indexStride,
                          q.heights,
                          q.heightStride,
                          reports ? &progress : nullptr};
        error = emboss ? RenderEmbossRect(job) : RenderNoiseRect(job);
        if (reports)
            ProgressEnd(hook);
    }
    if (!error && q.colorTableOut)
        std::memcpy(q.colorTableOut, colours, 768);
    Release(gradients, true);
    Release(permutation, true);
    Release(table, true);
    return q.error = error;
}

} // namespace q32
