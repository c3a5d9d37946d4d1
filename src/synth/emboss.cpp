// The generator's emboss path: a grid of random grey levels, optionally
// shaped by a background pattern, embossed along the diagonal, filled by
// bilinear cells and coloured.  EmbossRender holds one render's frame, grid,
// draws and pattern cache, with one function per pass, each handling one row;
// its row loop (Pass) ends every row with the progress step.  With 1 × 1
// cells and the pattern on the passes run fused in one sweep (Sweep).  The
// helpers above it draw a row at a time and colour eight pixels at a time.
//
// Slots of a working pixel during the passes: byte 0 the grid value, later
// the value pass 4 colours; byte 1 the grid value; byte 2 the embossed value.
#include "color/packed.h"
#include "q32host.h"
#include "synth/emboss_grid.h"
#include "synth/frame.h"
#include "synth/pattern.h"
#include "synth/render.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace q32 {

namespace {

// Pattern terms of one grid row, one per grid column residue j mod period:
// column j · xSize lies at the same place in the tile as (j mod period) · xSize.
constexpr int32_t kMaxCachedPeriod = 256;

struct RowPattern {
    PatternTerms terms[kMaxCachedPeriod];
    int32_t count = 0;
    // a and b of the terms by tile column, one more repeating the first, so
    // that the pair at k, k + 1 is one load.
    double a[kMaxCachedPeriod + 1], b[kMaxCachedPeriod + 1];
};

// n grey levels as n pixels of three equal bytes, eight pixels per three
// 64-bit words, or where words have 32 bits (i686, whose 64-bit shifts take
// register pairs) four pixels per three 32-bit words.
void StoreGrey(uint8_t *out, const uint8_t *v, int32_t n) {
    int32_t i = 0;
#if defined(Q32_PACKED_STORES) && UINTPTR_MAX > 0xFFFFFFFFu
    for (; i + 8 <= n; i += 8, out += 24) {
        uint64_t p[8], w[3];
        for (int k = 0; k < 8; ++k)
            p[k] = uint64_t(v[i + k]) * 0x010101u;
        Merge8(p, w);
        std::memcpy(out, w, 24);
    }
#elif defined(Q32_PACKED_STORES)
    for (; i + 4 <= n; i += 4, out += 12) {
        const uint32_t g0 = v[i], g1 = v[i + 1], g2 = v[i + 2], g3 = v[i + 3];
        const uint32_t w[3] = {g0 * 0x010101u | g1 << 24, g1 * 0x0101u | g2 * 0x01010000u,
                               g2 | g3 * 0x01010100u};
        std::memcpy(out, w, 12);
    }
#endif
    for (; i < n; ++i, out += 3)
        out[0] = out[1] = out[2] = v[i];
}

// Colours of eight grey levels as 24 bytes, from a packed table.
inline void ColourRun(const uint8_t *v, const uint64_t *packed, uint8_t *out) {
#ifdef Q32_PACKED_STORES
    uint64_t w[3];
    Lookup8(v, packed, w);
    std::memcpy(out, w, 24);
#else
    for (int k = 0; k < 8; ++k)
        for (int b = 0; b < 3; ++b)
            out[3 * k + b] = uint8_t(packed[v[k]] >> (8 * b));
#endif
}

#ifdef Q32_EMBOSS_SSE2
// Grid values of draws u[0 … ) two at a time, for a row whose pattern terms
// all have one form (−1: no pattern).  Lane by lane the operations of the
// scalar loop: w = (u · K − 1) · A + 128, the pattern, the clamp, trunc.
// k is the tile column of the first draw and moves on.  Returns the number
// of values written (even).
int32_t GridValues2(const uint16_t *u, int32_t m, double amplitude, const RowPattern &rp,
                    int32_t form, int32_t &k, int32_t period, uint8_t *v) {
    const __m128d K = _mm_set1_pd(kInv32767), one = _mm_set1_pd(1.0), A = _mm_set1_pd(amplitude);
    const __m128d c128 = _mm_set1_pd(128.0), c255 = _mm_set1_pd(255.0), zero = _mm_setzero_pd();
    const __m128d inv255 = _mm_set1_pd(kInv255);
    int32_t i = 0;
    const __m128i z = _mm_setzero_si128();
    for (; i + 1 < m; i += 2) {
        int32_t pair;
        std::memcpy(&pair, u + i, 4);
        const __m128d ud = _mm_cvtepi32_pd(_mm_unpacklo_epi16(_mm_cvtsi32_si128(pair), z));
        __m128d w = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_mul_pd(ud, K), one), A), c128);
        if (form >= 0) {
            // k + 1 may be the period: the repeated first entry stands there.
            const __m128d a = _mm_loadu_pd(rp.a + k);
            const __m128d b = _mm_loadu_pd(rp.b + k);
            k += 2;
            while (k >= period) // twice for a period of 1
                k -= period;
            const __m128d X = _mm_mul_pd(w, inv255);
            if (form == PatternTerms::kSum)
                w = _mm_mul_pd(_mm_add_pd(a, X), b);
            else if (form == PatternTerms::kProduct)
                w = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(a, X), _mm_add_pd(b, X)), c255);
            else
                w = _mm_sub_pd(a, _mm_mul_pd(_mm_add_pd(b, X), a));
        }
        // Above 255: 255; else below 0 or not a number: 0.
        const __m128d gt = _mm_cmpgt_pd(w, c255);
        const __m128d ge = _mm_cmpge_pd(w, zero);
        w = _mm_or_pd(_mm_and_pd(gt, c255), _mm_andnot_pd(gt, _mm_and_pd(ge, w)));
        const __m128i t = TruncPd(w);
        v[i] = uint8_t(_mm_cvtsi128_si32(t));
        v[i + 1] = uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(t, 4)));
    }
    return i;
}
#endif

#ifdef Q32_EMBOSS_SSE2
// Embossed values of grid columns j … hi − 1 (sixteen at a time) of a row
// whose grid columns are its pixels: byte 2 of pixel j from byte 0 of
// pixels j − hf of prow and j + hf of nrow.  Returns the first column left.
// Each step rewrites 48 bytes, of which every third is a byte 2 and the
// others are written back as they are; avg(p, 255 − n) = (p + 255 − n + 1) >> 1.
int64_t EmbossSpan16(const uint8_t *prow, const uint8_t *nrow, uint8_t *row, int64_t j, int64_t hi,
                     int64_t hf) {
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i mask[3] = {_mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1),
                             _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0),
                             _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0)};
    for (; j + 16 <= hi; j += 16) {
        const uint8_t *p = prow + 3 * size_t(j - hf);
        const uint8_t *q = nrow + 3 * size_t(j + hf);
        uint8_t *o = row + 3 * size_t(j) + 2;
        for (int b = 0; b < 3; ++b, p += 16, q += 16, o += 16) {
            const __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i N = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128i O = _mm_loadu_si128(reinterpret_cast<const __m128i *>(o));
            const __m128i E = _mm_avg_epu8(P, _mm_xor_si128(N, ones));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                             _mm_or_si128(_mm_and_si128(mask[b], E), _mm_andnot_si128(mask[b], O)));
        }
    }
    return j;
}
#endif

constexpr int32_t kDraws = 1024;      // grid columns drawn at once
constexpr int32_t kMaxCellStep = 256; // pass 3 by weights up to this xSize
constexpr int32_t kCellChunk = 256;   // cells of a row whose corners are read at once

// One render of the emboss path: the frame, the grid, the draws and the
// pattern cache of the grid row at hand.  Each pass is a function of one
// row; Pass runs one over every row, each row ending with its progress step.
class EmbossRender {
  public:
    explicit EmbossRender(Frame &frame);
    int32_t Run();

  private:
    using RowFn = void (EmbossRender::*)(int32_t);
    bool Report() { return ProgressRow(f.progress, f.rowBytes); }
    bool Pass(RowFn row); // row null: the reports alone
    bool Sweep();

    void GridRow(int32_t r);   // pass 1
    void EmbossRow(int32_t r); // pass 2
    void CellRow(int32_t r);   // pass 3
    void CellRowByWeights(int32_t r);
    void FinishRow(int32_t r); // passes 3 and 4 of 1 × 1 cells
    void ColourRow(int32_t r); // pass 4

    int32_t CachePatternRow(int32_t gi);
    void FastGridRow(int32_t r, int32_t gi);
    int32_t Neighbour(int64_t i, int64_t j);
    void EmbossEdge(int32_t r, int32_t gi, int64_t j);

    Frame &f;
    Grid g;
    Drawer draw;
    Drawer edgeDraw;      // the draws of neighbours in the sweep
    Drawer *edge = &draw; // draws of neighbours outside the grid
    bool any;             // the image has pixels
    int32_t w, h, rows;   // h 0 without pixels; rows count for progress anyway
    int64_t hf, ahf, period;
    bool onePass; // 1 × 1 cells: every pixel a grid point
    // Pass 1 with the pattern on: its terms once per grid row and tile
    // column; amplitude 0 (flat): every draw is 128, so a grid row repeats
    // the levels of its tile columns and only the generator's state needs
    // the draws.
    bool cachePattern, fastGrid, flat;
    int32_t cycle;
    RowPattern rowPattern;
    uint8_t level[kMaxCachedPeriod];
    uint16_t u[kDraws];
    uint8_t v[kDraws];
    // Pass 3 with steps up to kMaxCellStep: the weights of a pixel row and
    // the corners of a chunk of cells.
    struct CellWeights {
        double a[kMaxCellStep + 1], p[kMaxCellStep + 1], b[kMaxCellStep + 1], q[kMaxCellStep + 1];
    } cellWeights;
    struct CellCorners {
        double a[kCellChunk], b[kCellChunk], p[kCellChunk], q[kCellChunk];
        int32_t c[kCellChunk], extra[kCellChunk];
    } cellCorners;
    // Table entries packed as red, green, blue in bits 0 … 23.
    uint64_t packed[256];
    uint32_t packed32[256];
};

EmbossRender::EmbossRender(Frame &frame) : f(frame) {
    g = Grid::Of(f.width, f.height, f.xSize, f.ySize);
    any = g.width > 0 && g.height > 0;
    w = g.width;
    h = any ? g.height : 0;
    rows = g.height;

    draw = Drawer::Of(f, g);

    hf = f.hiFreq;
    ahf = hf < 0 ? -hf : hf;
    period = f.period;
    onePass = g.xs == 1 && g.ys == 1;
    cachePattern = draw.patternOn && draw.period >= 1 && draw.period <= kMaxCachedPeriod &&
                   int64_t(g.gridCols) * g.xs <= INT32_MAX &&
                   int64_t(g.gridRows) * g.ys <= INT32_MAX;
    fastGrid = !draw.patternOn || cachePattern;
    flat = draw.amplitude == 0.0;
    cycle = cachePattern ? draw.period : 1;
    PackTable(f.table, packed);
    for (int i = 0; i < 256; ++i)
        packed32[i] = uint32_t(packed[i]);
}

int32_t EmbossRender::Run() {
    ProgressBegin(f.progress, *f.progress.hook, 4 * f.byteSize);
    // Every pixel a grid point, the pattern on and hiFreq below the height:
    // the passes run in one sweep.
    if (any && onePass && hf != 0 && f.patternOn && ahf < h)
        return Sweep() ? 0 : Q32_ERR_CANCELLED;
    bool done = Pass(&EmbossRender::GridRow) && (hf == 0 || Pass(&EmbossRender::EmbossRow));
    if (onePass) // pass 3 finishes every row; pass 4 only reports its rows
        done = done && Pass(&EmbossRender::FinishRow) && Pass(nullptr);
    else
        done = done && Pass(&EmbossRender::CellRow) && Pass(&EmbossRender::ColourRow);
    return done ? 0 : Q32_ERR_CANCELLED;
}

bool EmbossRender::Pass(RowFn row) {
    for (int32_t r = 0; r < rows; ++r) {
        if (row)
            (this->*row)(r);
        if (!Report())
            return false;
    }
    return true;
}

// Row r of pass 2 reads rows r ± hiFreq of the grid only, and pass 3 of row
// r must follow pass 2 of both: the sweep runs the passes a few rows apart
// while those rows are still in the cache.  The draws of pass 2 start where
// pass 1's would end.  The reports go out in step with the sweep, the same
// ones in the same order as the passes one after the other would send.
bool EmbossRender::Sweep() {
    edgeDraw = draw;
    const uint64_t draws = uint64_t(g.gridRows + 1) * uint64_t(g.gridCols + 1);
    edgeDraw.random.state = Advance(draw.random.state, draws);
    edge = &edgeDraw;
    const int64_t total = 4 * int64_t(rows), steps = int64_t(h) + 2 * ahf;
    int64_t sent = 0;
    for (int64_t t = 0; t < steps; ++t) {
        if (t < h)
            GridRow(int32_t(t));
        if (t - ahf >= 0 && t - ahf < h)
            EmbossRow(int32_t(t - ahf));
        if (t - 2 * ahf >= 0)
            FinishRow(int32_t(t - 2 * ahf));
        for (const int64_t due = total * (t + 1) / steps; sent < due; ++sent)
            if (!Report())
                return false;
    }
    return true;
}

// ---- pass 1: the grid ----------------------------------------------------

void EmbossRender::GridRow(int32_t r) {
    const int32_t gi = any ? g.RowIndex(r) : -1;
    if (gi < 0)
        return;
    if (fastGrid) {
        FastGridRow(r, gi);
        return;
    }
    for (int32_t j = 0; j <= g.gridCols; ++j) {
        const int32_t value = draw.Draw(int64_t(j) * g.xs, int64_t(gi) * g.ys);
        const int32_t c = g.ColAt(j);
        uint8_t *px = Pixel(f, r, c);
        px[0] = px[1] = px[2] = uint8_t(value);
        if (f.index)
            f.index[At(f, r, c)] = uint8_t(value);
    }
}

// Pattern terms (and with a flat grid the levels) of grid row gi; returns
// the one form all its terms share, −2 when they differ, −1 without a
// pattern.
int32_t EmbossRender::CachePatternRow(int32_t gi) {
    if (cachePattern) {
        const int32_t py = int32_t(int64_t(gi) * g.ys);
        rowPattern.count = std::min(draw.period, g.gridCols + 1);
        PatternAtRow(draw.kind, 0, g.xs, py, rowPattern.count, draw.xs, draw.ys, draw.period,
                     rowPattern.terms);
        for (int32_t k = 0; k < rowPattern.count; ++k) {
            rowPattern.a[k] = rowPattern.terms[k].a;
            rowPattern.b[k] = rowPattern.terms[k].b;
        }
        rowPattern.a[rowPattern.count] = rowPattern.a[0];
        rowPattern.b[rowPattern.count] = rowPattern.b[0];
    }
    if (flat) {
        const int32_t n = cachePattern ? rowPattern.count : 1;
        for (int32_t k = 0; k < n; ++k) {
            const double value =
                cachePattern ? PatternValue(rowPattern.terms[k], 128.0 * kInv255) : 128.0;
            level[k] = uint8_t(int32_t(ClampGrey(value)));
        }
    }
    if (!cachePattern)
        return -1;
    int32_t form = rowPattern.terms[0].form;
    for (int32_t k = 1; k < rowPattern.count; ++k)
        if (rowPattern.terms[k].form != form)
            return -2;
    return form;
}

// The draws of a row a chunk at a time, then their grid values.  The loops
// work on locals: their byte stores could otherwise alias every member.
void EmbossRender::FastGridRow(int32_t r, int32_t gi) {
    const int32_t form = CachePatternRow(gi);
    uint8_t *row = Pixel(f, r, 0);
    uint8_t *irow = f.index ? f.index + At(f, r, 0) : nullptr;
    const Grid g = this->g;
    const int32_t gridCols = g.gridCols, xs = g.xs, cycle = this->cycle;
    const int32_t period = draw.period;
    const double amplitude = draw.amplitude;
    const bool flat = this->flat, cachePattern = this->cachePattern;
    uint8_t *const v = this->v;
    int32_t k = 0; // j mod period
    for (int32_t j0 = 0; j0 <= gridCols; j0 += kDraws) {
        const int32_t m = std::min(kDraws, gridCols + 1 - j0);
        int32_t i = 0;
        if (flat) {
            draw.random.state = Advance(draw.random.state, uint64_t(m));
            // One cycle, then copies of what is there: v[i] = v[i − cycle].
            for (; i < m && i < cycle; ++i) {
                v[i] = level[k];
                if (++k == cycle)
                    k = 0;
            }
            for (int32_t n = i; i < m; i += n, n += n)
                std::memcpy(v + i, v, size_t(std::min(n, m - i)));
            k = int32_t((int64_t(k) + (m - std::min(m, cycle))) % cycle);
        } else {
            DrawRow(draw.random, u, m);
        }
#ifdef Q32_EMBOSS_SSE2
        // One form for the whole row: the lanes share the code.
        if (!flat && (form == -1 || form == PatternTerms::kSum || form == PatternTerms::kProduct ||
                      form == PatternTerms::kPyramid))
            i = GridValues2(u, m, amplitude, rowPattern, form, k, period, v);
#else
        (void)form;
#endif
        for (; i < m; ++i) {
            double value = SignedUnit(u[i]) * amplitude + 128.0;
            if (cachePattern) {
                value = PatternValue(rowPattern.terms[k], value * kInv255);
                if (++k == period)
                    k = 0;
            }
            v[i] = uint8_t(int32_t(ClampGrey(value)));
        }
        if (xs == 1) {
            StoreGrey(row + 3 * size_t(j0), v, m);
            if (irow)
                std::memcpy(irow + j0, v, size_t(m));
            continue;
        }
        for (i = 0; i < m; ++i) {
            const int32_t c = g.ColAt(j0 + i);
            uint8_t *px = row + 3 * size_t(c);
            px[0] = px[1] = px[2] = v[i];
            if (irow)
                irow[c] = v[i];
        }
    }
}

// ---- pass 2: embossing, hiFreq cells apart along the diagonal ----------

// Grid value of the neighbour at grid indices (i, j) before wrapping; one
// outside the grid (pattern on) is drawn by edge, whose draws follow pass 1's.
int32_t EmbossRender::Neighbour(int64_t i, int64_t j) {
    if (f.patternOn) {
        const bool inI = WrapOn(i, g.gridRows, period);
        const bool inJ = WrapOn(j, g.gridCols, period);
        if (!inI || !inJ)
            return edge->Draw(j * g.xs, i * g.ys);
    } else {
        i = WrapOff(i, g.gridRows);
        j = WrapOff(j, g.gridCols);
    }
    return Pixel(f, g.RowAt(i), g.ColAt(j))[0];
}

void EmbossRender::EmbossEdge(int32_t r, int32_t gi, int64_t j) {
    const int32_t prev = Neighbour(gi - hf, j - hf);
    const int32_t next = Neighbour(gi + hf, j + hf);
    const double e = double(prev - next) * 0.5 + 128.0;
    Pixel(f, r, g.ColAt(j))[2] = uint8_t(int32_t(ClampGrey(e)));
}

// Interior columns, whose neighbours are both grid points of this image, take
// trunc(clamp((prev − next) · 0.5 + 128)) = (prev − next + 256) / 2 for grey
// levels prev and next; the others go through Neighbour.
void EmbossRender::EmbossRow(int32_t r) {
    const Grid g = this->g; // locals: the byte stores could alias members
    const int64_t hf = this->hf, ahf = this->ahf;
    const int32_t gi = any ? g.RowIndex(r) : -1;
    if (gi < 0)
        return;
    int64_t pi = gi - hf, ni = gi + hf;
    bool rowsInside = pi >= 0 && pi <= g.gridRows && ni >= 0 && ni <= g.gridRows;
    if (!f.patternOn) {
        pi = WrapOff(pi, g.gridRows);
        ni = WrapOff(ni, g.gridRows);
        rowsInside = true;
    }
    const int64_t last = g.gridCols;
    const int64_t lo = rowsInside ? std::min<int64_t>(ahf, last + 1) : last + 1;
    const int64_t hi = rowsInside ? last - ahf : -1;
    int64_t j = 0;
    for (; j < lo && j <= last; ++j)
        EmbossEdge(r, gi, j);
    if (j <= hi) {
        const uint8_t *prow = Pixel(f, g.RowAt(pi), 0);
        const uint8_t *nrow = Pixel(f, g.RowAt(ni), 0);
        uint8_t *row = Pixel(f, r, 0);
        if (g.xs == 1) { // ColAt(j) = j for every grid column
#ifdef Q32_EMBOSS_SSE2
            j = EmbossSpan16(prow, nrow, row, j, hi, hf);
#endif
            for (; j <= hi; ++j)
                row[3 * size_t(j) + 2] = uint8_t(
                    (int32_t(prow[3 * size_t(j - hf)]) - int32_t(nrow[3 * size_t(j + hf)]) + 256) >>
                    1);
        } else {
            // While j, j − hiFreq and j + hiFreq are below the last grid
            // column, the three pixels step by xSize together.
            const int64_t run = std::min<int64_t>(hi, last - 1 - ahf);
            if (j <= run) {
                const size_t stride = 3 * size_t(g.xs);
                const uint8_t *p = prow + 3 * size_t(g.ColAt(j - hf));
                const uint8_t *q = nrow + 3 * size_t(g.ColAt(j + hf));
                uint8_t *o = row + 3 * size_t(g.ColAt(j)) + 2;
                for (int32_t n = int32_t(run - j) + 1; n > 0;
                     --n, p += stride, q += stride, o += stride)
                    *o = uint8_t((int32_t(*p) - int32_t(*q) + 256) >> 1);
                j = run + 1;
            }
            for (; j <= hi; ++j)
                row[3 * size_t(g.ColAt(j)) + 2] =
                    uint8_t((int32_t(prow[3 * size_t(g.ColAt(j - hf))]) -
                             int32_t(nrow[3 * size_t(g.ColAt(j + hf))]) + 256) >>
                            1);
        }
    }
    for (; j <= last; ++j)
        EmbossEdge(r, gi, j);
}

// ---- pass 3: the cells -----------------------------------------------------

// The cells whose top row is r: bilinear blends of their corners' byte 2.
void EmbossRender::CellRow(int32_t r) {
    const Grid g = this->g;
    const int32_t w = this->w, h = this->h;
    if (r >= h || r % g.ys != 0)
        return;
    if (g.xs <= kMaxCellStep) {
        CellRowByWeights(r);
        return;
    }
    const double dx = double(g.xs), dy = double(g.ys);
    const int64_t ni = (int64_t(r / g.ys) + 1) % (int64_t(g.gridRows) + 1);
    const int32_t rr = g.RowAt(ni);
    const int32_t yEnd = int32_t(std::min<int64_t>(int64_t(r) + g.ys, h - 1));
    for (int64_t c = 0; c < w; c += g.xs) {
        if (f.mask && !f.mask[At(f, r, c)])
            continue;
        const int64_t nj = (c / g.xs + 1) % (int64_t(g.gridCols) + 1);
        const int32_t vc = g.ColAt(nj);
        const double a = Pixel(f, r, c)[2];
        const double b = Pixel(f, r, vc)[2];
        const double p = Pixel(f, rr, c)[2];
        const double q = Pixel(f, rr, vc)[2];
        const int64_t xEnd = std::min<int64_t>(c + g.xs, w - 1);
        for (int32_t y = r; y <= yEnd; ++y) {
            const double fy = double(y - r) / dy;
            uint8_t *row = Pixel(f, y, 0);
            for (int64_t x = c; x <= xEnd; ++x) {
                const double fx = double(x - c) / dx;
                const double m = fx * fy;
                const double value =
                    ((a * (((1.0 - fx) - fy) + m) + p * (fy - m)) + b * (fx - m)) + q * m;
                row[3 * size_t(x)] = uint8_t(int32_t(value));
            }
        }
    }
}

// CellRow a pixel row at a time.  Within a row the fractions, and so the
// four weights of the blend, repeat from cell to cell: they are made once per
// row for the columns 0 … xSize of a cell, each as CellRow forms it.  A
// cell's last column, which the next cell overwrites (unless the mask skips
// that cell), is left to the next cell, and without a mask so is a cell's
// last row, which the cells below overwrite: every pixel is then written
// once, so the cells of a row go column by column, two cells at a time.
void EmbossRender::CellRowByWeights(int32_t r) {
    const Grid g = this->g;
    const int32_t w = this->w, h = this->h, xs = g.xs;
    const uint8_t *const mask = f.mask ? f.mask + At(f, r, 0) : nullptr;
    const double dx = double(xs), dy = double(g.ys);
    const int32_t gi = r / g.ys;
    const int32_t rr = g.RowAt(gi + 1 == g.gridRows + 1 ? 0 : gi + 1);
    int32_t yEnd = int32_t(std::min<int64_t>(int64_t(r) + g.ys, h - 1));
    if (!mask && int64_t(r) + g.ys < h) // CellRow of row r + ySize writes that row
        --yEnd;
    const uint8_t *const top = Pixel(f, r, 0), *const bottom = Pixel(f, rr, 0);
    CellWeights &cw = cellWeights;
    CellCorners &cc = cellCorners;
    // Cell arithmetic in the machine's word (32 bits on i686, where 64-bit
    // arithmetic takes register pairs): every cell starts below w, and so
    // does every grid column but the last, which is w − 1.
    const ptrdiff_t cells = ptrdiff_t((int64_t(w) + xs - 1) / xs);
    const ptrdiff_t lastCol = g.gridCols;
    for (ptrdiff_t j0 = 0; j0 < cells; j0 += std::min<ptrdiff_t>(kCellChunk, cells - j0)) {
        const int32_t n = int32_t(std::min<ptrdiff_t>(kCellChunk, cells - j0));
        // Cells whose columns 0 … xs − 1 are theirs, then those of the
        // extra column xs (the next cell masked) and the image's last cell
        // when it is cut short (its columns 0 … cut).
        int32_t live = 0, extra = 0, cutAt = -1, cut = 0;
        for (ptrdiff_t j = j0; j < j0 + n; ++j) {
            const ptrdiff_t c = j * xs;
            if (mask && !mask[c])
                continue;
            const ptrdiff_t nj = j == lastCol ? 0 : j + 1;
            const ptrdiff_t vc = nj == lastCol ? w - 1 : nj * xs;
            cc.a[live] = top[3 * size_t(c) + 2];
            cc.b[live] = top[3 * size_t(vc) + 2];
            cc.p[live] = bottom[3 * size_t(c) + 2];
            cc.q[live] = bottom[3 * size_t(vc) + 2];
            cc.c[live] = int32_t(c);
            if (c < w - xs) { // the next cell starts inside the image
                if (mask && !mask[c + xs])
                    cc.extra[extra++] = live;
            } else if (w - 1 - c < xs - 1) {
                cutAt = live;
                cut = int32_t(w - 1 - c);
            }
            ++live;
        }
        // The cut cell goes last: the others are 0 … full − 1.
        const int32_t full = cutAt >= 0 ? live - 1 : live;
        for (int32_t y = r; y <= yEnd; ++y) {
            const double fy = double(y - r) / dy;
            for (int32_t k = 0; k <= xs; ++k) {
                const double fx = double(k) / dx;
                const double m = fx * fy;
                cw.a[k] = ((1.0 - fx) - fy) + m;
                cw.p[k] = fy - m;
                cw.b[k] = fx - m;
                cw.q[k] = m;
            }
            uint8_t *const row = Pixel(f, y, 0);
            const auto one = [&](int32_t i, int32_t k) {
                const double value = ((cc.a[i] * cw.a[k] + cc.p[i] * cw.p[k]) + cc.b[i] * cw.b[k]) +
                                     cc.q[i] * cw.q[k];
                row[3 * (size_t(cc.c[i]) + size_t(k))] = uint8_t(int32_t(value));
            };
            for (int32_t k = 0; k < xs; ++k) {
                int32_t i = 0;
#ifdef Q32_EMBOSS_SSE2
                const __m128d wa = _mm_set1_pd(cw.a[k]), wp = _mm_set1_pd(cw.p[k]);
                const __m128d wb = _mm_set1_pd(cw.b[k]), wq = _mm_set1_pd(cw.q[k]);
                for (; i + 1 < full; i += 2) {
                    const __m128d v =
                        _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(cc.a + i), wa),
                                                         _mm_mul_pd(_mm_loadu_pd(cc.p + i), wp)),
                                              _mm_mul_pd(_mm_loadu_pd(cc.b + i), wb)),
                                   _mm_mul_pd(_mm_loadu_pd(cc.q + i), wq));
                    const __m128i t = TruncPd(v);
                    row[3 * (size_t(cc.c[i]) + size_t(k))] = uint8_t(_mm_cvtsi128_si32(t));
                    row[3 * (size_t(cc.c[i + 1]) + size_t(k))] =
                        uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(t, 4)));
                }
#endif
                for (; i < full; ++i)
                    one(i, k);
            }
            for (int32_t e = 0; e < extra; ++e)
                one(cc.extra[e], xs);
            if (cutAt >= 0)
                for (int32_t k = 0; k <= cut; ++k)
                    one(cutAt, k);
        }
    }
}

// Bytes 2 of eight pixels, the table entries they name; copied to the index
// bytes where those are not null.
struct Entries8 {
    uint8_t v[8];
    Entries8(const uint8_t *p, uint8_t *index) {
        for (int k = 0; k < 8; ++k)
            v[k] = p[3 * k + 2];
        if (index)
            std::memcpy(index, v, 8);
    }
};

// Every pixel a grid point: no pixel depends on another in passes 3 and 4,
// so each row is finished at once (byte 0 := byte 2, then coloured unless
// masked).  What reaches the host is what the passes one after the other give.
void EmbossRender::FinishRow(int32_t r) {
    const int32_t w = this->w;
    const uint8_t *const table = f.table;
    const uint32_t *const packed32 = this->packed32;
    const uint64_t *const packed = this->packed;
    uint8_t *px = Pixel(f, r, 0);
    uint8_t *idx = f.index ? f.index + At(f, r, 0) : nullptr;
    const uint8_t *m = f.mask ? f.mask + At(f, r, 0) : nullptr;
    int32_t c = 0;
    if (!m) {
        // Eight pixels per three words: bytes 2 of the pixels name their
        // table entries.
#ifdef Q32_PACKED_STORES
        // While another pixel of the row follows: four bytes a pixel, the
        // fourth overwritten by the next pixel's colour.
        for (; c + 8 < w; c += 8) {
            uint8_t *p = px + 3 * size_t(c);
            const Entries8 e(p, idx ? idx + c : nullptr);
            for (int k = 0; k < 8; ++k)
                std::memcpy(p + 3 * k, &packed32[e.v[k]], 4);
        }
#endif
        for (; c + 8 <= w; c += 8) {
            uint8_t *p = px + 3 * size_t(c);
            ColourRun(Entries8(p, idx ? idx + c : nullptr).v, packed, p);
        }
    }
    for (; c < w; ++c) {
        uint8_t *p = px + 3 * size_t(c);
        const uint8_t e = p[2];
        if (m && !m[c])
            p[0] = e;
        else
            std::memcpy(p, table + 3 * size_t(e), 3);
        if (idx)
            idx[c] = e;
    }
}

// ---- pass 4: colouring -------------------------------------------------------

// A whole grey level takes its table entry alone, with or without
// betterQuality.
void EmbossRender::ColourRow(int32_t r) {
    const int32_t w = this->w;
    const uint8_t *const table = f.table;
    uint8_t *px = Pixel(f, r, 0);
    const uint8_t *m = f.mask ? f.mask + At(f, r, 0) : nullptr;
    uint8_t *idx = f.index ? f.index + At(f, r, 0) : nullptr;
    for (int32_t c = 0; c < w; ++c) {
        if (m && !m[c])
            continue;
        const uint8_t e = px[3 * size_t(c)];
        std::memcpy(px + 3 * size_t(c), table + 3 * size_t(e), 3);
        if (idx)
            idx[c] = e;
    }
}

} // namespace

int32_t RenderEmbossPath(Frame &f) {
    return EmbossRender(f).Run();
}

} // namespace q32
