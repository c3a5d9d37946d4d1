#include "pipeline.h"

#include "threads.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace q32tex {

int DefaultThreads() {
    return Processors();
}

namespace {

// Rows a band of work takes at most, so that every thread gets several.
int64_t BandRows(int64_t rows, int threads) {
    const int64_t bands = std::max<int64_t>(1, int64_t(threads) * 4);
    return std::max<int64_t>(1, (rows + bands - 1) / bands);
}

// Runs task(y0, y1) over the rows 0 … rows − 1 in bands on the threads.
void InBands(int64_t rows, int threads, const std::function<void(int64_t, int64_t)> &task) {
    const int64_t per = BandRows(rows, threads);
    const size_t count = size_t((rows + per - 1) / per);
    ParallelFor(count, threads, [&](size_t b) {
        const int64_t y0 = int64_t(b) * per;
        task(y0, std::min(rows, y0 + per));
    });
}

// The progress of all the bands as one bar: each band's callback adds the
// rows it has done; a new whole percent goes to the bar, one thread at a
// time.
struct SharedProgress {
    Progress *p = nullptr;
    int64_t total = 1;
    std::atomic<int64_t> done{0};
    std::mutex lock;
    int percent = -1; // guarded by lock

    bool Step(int64_t rows) {
        const int64_t d = done += rows;
        const int now = int(std::min<int64_t>(100, d * 100 / total));
        std::lock_guard<std::mutex> guard(lock);
        if (now > percent) {
            percent = now;
            return ProgressAt(*p, now);
        }
        return !(p->cancel && *p->cancel);
    }
};

// A band's hook reports the rows of its rectangle done (start 0, end the
// rectangle's height).
struct BandHook {
    SharedProgress *shared;
    int32_t last = 0;
};

int32_t Q32CALL OnBand(int32_t code, int32_t value, int32_t, uintptr_t word) {
    auto *b = reinterpret_cast<BandHook *>(word);
    if (code != Q32_PROGRESS_STEP)
        return 1;
    const int64_t rows = std::max(0, value - b->last);
    b->last = std::max(b->last, value);
    return b->shared->Step(rows) ? 1 : 0;
}

// Rows of the image whose pixels the noise path computes: the tile's (the
// rows below repeat them), or every row on the emboss path.
int64_t ComputedRows(const TextureData &f, int height) {
    const int64_t th = int64_t(f.ySize) * f.maxRandom;
    if (f.noiseType == Q32_NOISE_EMBOSS || th <= 0)
        return height;
    return std::min<int64_t>(th, height);
}

// Row y of a layer of c values a pixel from row src: whole without a mask;
// with one, its copies may be 0, so the tile's own columns (x mod tw) are
// taken, and a pixel whose mask byte is 0 is 0.
template <typename T>
void ReplicateRow(Buffer<T> &layer, size_t c, int64_t W, int64_t y, int64_t src, int64_t tw,
                  const uint8_t *mask) {
    if (layer.empty())
        return;
    T *d = &layer[c * size_t(y * W)];
    const T *s = &layer[c * size_t(src * W)];
    if (!mask) {
        std::memcpy(d, s, sizeof(T) * c * size_t(W));
        return;
    }
    const uint8_t *m = mask + y * W;
    for (int64_t x = 0; x < W; ++x) {
        T *p = d + c * size_t(x);
        if (m[x])
            std::memcpy(p, s + c * size_t(x % tw), sizeof(T) * c);
        else
            std::fill(p, p + c, T(0));
    }
}

// Rows th … height − 1 from the tile rows above them, as the library lays
// its copies.
void Replicate(Layers &out, const TextureData &f, int64_t th, const uint8_t *mask, int threads) {
    const int64_t W = out.width, tileWidth = int64_t(f.maxRandom) * f.xSize;
    const int64_t tw = tileWidth > 0 ? std::min(tileWidth, W) : W;
    InBands(out.height - th, threads, [&](int64_t a, int64_t b) {
        for (int64_t y = th + a; y < th + b; ++y) {
            ReplicateRow(out.rgb, 3, W, y, y % th, tw, mask);
            ReplicateRow(out.index, 1, W, y, y % th, tw, mask);
            ReplicateRow(out.heights, 1, W, y, y % th, tw, mask);
        }
    });
}

} // namespace

bool RenderRects(const RectRender &job, Layers &out, int32_t &error) {
    out.width = job.width;
    out.height = job.height;
    const size_t pixels = size_t(job.width) * size_t(job.height);
    try {
        out.rgb.Make(job.rgb ? 3 * pixels : 0);
        out.index.Make(job.index ? pixels : 0);
        out.heights.Make(job.heights ? pixels : 0);
    } catch (const std::bad_alloc &) {
        error = Q32_ERR_NO_MEMORY;
        return false;
    }
    const int64_t rows = ComputedRows(*job.record, job.height);
    SharedProgress shared;
    shared.p = job.progress;
    shared.total = std::max<int64_t>(1, rows);
    if (job.progress)
        ProgressBegin(*job.progress);
    std::atomic<int32_t> failed{0};
    std::atomic<bool> tableDone{false};
    InBands(rows, job.threads, [&](int64_t y0, int64_t y1) {
        if (failed.load())
            return;
        BandHook band{&shared};
        ProgressHook hook{};
        hook.callback = OnBand;
        hook.hostWord = reinterpret_cast<uintptr_t>(&band);
        hook.end = int32_t(y1 - y0);
        Q32RectRequest q{};
        q.size = sizeof q;
        q.data = job.record;
        q.width = job.width;
        q.height = job.height;
        q.x = 0;
        q.y = int32_t(y0);
        q.w = job.width;
        q.h = int32_t(y1 - y0);
        q.seed = job.seed;
        q.mask = job.mask;
        q.maskStride = job.width;
        const size_t at = size_t(y0) * size_t(job.width);
        q.rgb = job.rgb ? &out.rgb[3 * at] : nullptr;
        q.rgbStride = 3 * ptrdiff_t(job.width);
        q.index = job.index ? &out.index[at] : nullptr;
        q.indexStride = job.width;
        q.heights = job.heights ? &out.heights[at] : nullptr;
        q.heightStride = 4 * ptrdiff_t(job.width);
        uint8_t table[768];
        q.colorTableOut = table;
        q.hook = job.progress ? &hook : nullptr;
        if (!q32RenderRect(&q)) {
            int32_t none = 0;
            failed.compare_exchange_strong(none, q.error);
        } else if (!tableDone.exchange(true)) {
            std::memcpy(out.table, table, 768);
        }
    });
    if (job.progress)
        ProgressEnd(*job.progress);
    if ((error = failed.load()) != 0)
        return false;
    if (rows < job.height)
        Replicate(out, *job.record, rows, job.mask, job.threads);
    return true;
}

void HeightRange(const Layers &l, const uint8_t *mask, float &lo, float &hi) {
    lo = 1.0f;
    hi = 0.0f;
    for (size_t i = 0; i < l.heights.size(); ++i)
        if (!mask || mask[i]) {
            lo = std::min(lo, l.heights[i]);
            hi = std::max(hi, l.heights[i]);
        }
    if (lo > hi)
        lo = hi = 0.0f;
}

namespace {

// v of a height: floor(65536 f) (uint16_t(f · 65536) in float), or
// stretched from lo … hi to 0 … 65535, rounded.
inline uint16_t Level16(float f, bool stretch, float lo, float hi) {
    if (!stretch)
        return uint16_t(f * 65536.0f);
    if (hi <= lo)
        return 0;
    const float v = (f - lo) / (hi - lo) * 65535.0f + 0.5f;
    return uint16_t(std::min(65535.0f, std::max(0.0f, v)));
}

} // namespace

Buffer<uint8_t> Heights16(const Layers &l, const uint8_t *mask, bool stretch, float lo, float hi,
                          int threads) {
    Buffer<uint8_t> out;
    out.Make(2 * l.heights.size());
    const size_t w = size_t(l.width);
    InBands(l.height, threads, [&](int64_t a, int64_t b) {
        for (size_t i = size_t(a) * w; i < size_t(b) * w; ++i) {
            const uint16_t v = mask && !mask[i] ? 0 : Level16(l.heights[i], stretch, lo, hi);
            out[2 * i] = uint8_t(v >> 8);
            out[2 * i + 1] = uint8_t(v);
        }
    });
    return out;
}

Buffer<float> HeightsFloat(const Layers &l, const uint8_t *mask, bool stretch, float lo, float hi,
                           int threads) {
    Buffer<float> out;
    out.Make(l.heights.size());
    const size_t w = size_t(l.width);
    InBands(l.height, threads, [&](int64_t a, int64_t b) {
        for (size_t i = size_t(a) * w; i < size_t(b) * w; ++i) {
            float v = l.heights[i];
            if (stretch)
                v = hi > lo ? (v - lo) / (hi - lo) : 0.0f;
            out[i] = mask && !mask[i] ? 0.0f : v;
        }
    });
    return out;
}

namespace {

// Rows and columns beyond the tile (tw × th at the top left of rows of
// pixel bytes) from their counterparts in it.
void RepeatTile(Buffer<uint8_t> &out, int64_t width, int64_t height, int64_t tw, int64_t th,
                size_t pixel, int threads) {
    const size_t row = size_t(width) * pixel, tile = size_t(tw) * pixel;
    InBands(height, threads, [&](int64_t a, int64_t b) {
        for (int64_t y = a; y < b; ++y) {
            uint8_t *dst = &out[size_t(y) * row];
            if (y >= th) {
                std::memcpy(dst, &out[size_t(y % th) * row], row);
                continue;
            }
            for (size_t at = tile; at < row; at += tile)
                std::memcpy(dst + at, dst, std::min(tile, row - at));
        }
    });
}

} // namespace

bool NormalMap(const Layers &l, const NormalOptions &o, int threads, Buffer<uint8_t> &out,
               int32_t &error) {
    const size_t w = size_t(l.width), pixels = l.heights.size();
    out.Make((o.sixteen ? 6 : 3) * pixels);
    // One tile of an image of whole tiles, wrapped in itself, is all there
    // is to compute.
    const bool tiled = o.wrap && o.tileWidth > 0 && o.tileHeight > 0 &&
                       l.width % o.tileWidth == 0 && l.height % o.tileHeight == 0;
    const int32_t cw = tiled ? int32_t(o.tileWidth) : l.width;
    const int32_t ch = tiled ? int32_t(o.tileHeight) : l.height;
    std::atomic<int32_t> failed{0};
    InBands(ch, threads, [&](int64_t a, int64_t b) {
        Q32NormalRequest q{};
        q.size = sizeof q;
        q.heights = l.heights.data();
        q.heightStride = 4 * ptrdiff_t(w);
        q.width = cw;
        q.height = ch;
        q.y = int32_t(a);
        q.w = cw;
        q.h = int32_t(b - a);
        q.strength = o.strength;
        q.flags = (o.wrap ? uint32_t(Q32_NORMAL_WRAP) : 0u) |
                  (o.yDown ? uint32_t(Q32_NORMAL_Y_DOWN) : 0u);
        std::vector<uint16_t> deep;
        if (o.sixteen) {
            deep.resize(3 * size_t(cw) * size_t(b - a));
            q.rgb16 = deep.data();
            q.rgb16Stride = 6 * ptrdiff_t(cw);
        } else {
            q.rgb = &out[3 * size_t(a) * w];
            q.rgbStride = 3 * ptrdiff_t(w);
        }
        if (!q32NormalMap(&q)) {
            int32_t none = 0;
            failed.compare_exchange_strong(none, q.error);
            return;
        }
        for (int64_t y = a; o.sixteen && y < b; ++y) {
            uint8_t *dst = &out[6 * size_t(y) * w];
            const uint16_t *src = &deep[3 * size_t(cw) * size_t(y - a)];
            for (size_t i = 0; i < 3 * size_t(cw); ++i) {
                dst[2 * i] = uint8_t(src[i] >> 8);
                dst[2 * i + 1] = uint8_t(src[i]);
            }
        }
    });
    error = failed.load();
    if (error == 0 && tiled && (cw < l.width || ch < l.height))
        RepeatTile(out, l.width, l.height, cw, ch, o.sixteen ? 6 : 3, threads);
    return error == 0;
}

bool RecolourRows(const Pixmap &index, const uint8_t table[768], int threads,
                  Buffer<uint8_t> &rgb) {
    const size_t w = size_t(index.width);
    rgb.Make(3 * w * size_t(index.height));
    std::atomic<bool> ok{true};
    InBands(index.height, threads, [&](int64_t a, int64_t b) {
        Q32RecolourRowsRequest q{};
        q.size = sizeof q;
        q.index = index.pixels.data() + size_t(a) * w;
        q.indexStride = ptrdiff_t(w);
        q.w = index.width;
        q.h = int32_t(b - a);
        q.table = table;
        q.rgb = &rgb[3 * size_t(a) * w];
        q.rgbStride = 3 * ptrdiff_t(w);
        if (!q32RecolourRows(&q))
            ok = false;
    });
    return ok;
}

} // namespace q32tex
