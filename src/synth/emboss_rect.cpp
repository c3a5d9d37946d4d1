// The emboss path's rectangle.  The full render's passes reach a pixel
// through a few grid points only: its cell's four corners (or, with 1 × 1
// cells, the pixel itself), whose embossed values come from the grid values
// hiFreq cells away along the diagonal.  The draws of the full render are
// one sequence, the grid's in row-major order, then pass 2's fresh draws for
// neighbours outside the grid; a draw's place in it is counted here, and
// the generator jumps there.
#include "color/packed.h"
#include "synth/emboss_grid.h"
#include "synth/frame.h"
#include "synth/rect.h"
#include "synth/working.h"

#include <algorithm>
#include <cstring>

namespace q32 {

namespace {

// Length of [lo, hi] ∩ [a, b], 0 when empty.
int64_t Overlap(int64_t lo, int64_t hi, int64_t a, int64_t b) {
    return std::max<int64_t>(0, std::min(hi, b) - std::max(lo, a) + 1);
}

// The draws of one render: Random16 from the record's seed, or a seed's
// own values; draw k of the sequence at any k.
class Draws {
  public:
    Draws(const Derived &d, const Drawer &levels) : seed_(d.seed), start_(levels.random.state) {}
    // u[i] = draw k + i, i < n.
    void Run(uint64_t k, int32_t n, uint16_t *u) const {
        if (seed_) {
            SeededDraws(seed_, k, n, u);
            return;
        }
        Random16 r{Advance(start_, k)};
        DrawRow(r, u, n);
    }
    uint16_t At(uint64_t k) {
        if (seed_)
            return SeededDraw(seed_, k);
        state_ = k == next_ ? uint16_t(25713u * state_ + 13849u) : Advance(start_, k + 1);
        next_ = k + 1;
        return state_;
    }

  private:
    uint32_t seed_;
    uint16_t start_;
    uint16_t state_ = 0;
    uint64_t next_ = ~uint64_t(0);
};

constexpr int32_t kRun = 1024; // grid points drawn at once

class EmbossRect {
  public:
    explicit EmbossRect(const RectJob &job);
    int32_t Run();

  private:
    int32_t GridValue(uint16_t u, int64_t i, int64_t j) const;
    void GridSegment(int64_t gi, int64_t j0, int32_t n, uint8_t *out);
    void DrawnSegment(int64_t gi, int64_t j0, int32_t n, uint8_t *out);
    void TileColumns(int64_t gi);
    void Neighbours(int64_t gi, int64_t j0, int32_t n, int64_t step, uint8_t *out);
    uint64_t FreshBefore(int64_t gi, int64_t gj) const;
    int64_t FreshInRow(int64_t i, int64_t n, int64_t step) const;
    void Embossed(int64_t gi, int64_t j0, int32_t n, uint8_t *e, uint8_t *g);
    void OnePassRow(int32_t row);
    void CellsRow(int32_t row);
    void BlendRow(int64_t y, int64_t r1, const uint8_t *top, const uint8_t *bottom);
    const uint8_t *CachedRow(int64_t gi);
    void Write(int32_t row, const uint8_t *v0, const uint8_t *v1, const uint8_t *v2,
               const uint8_t *vi);

    const RectJob &job;
    const Derived &d;
    Grid g;
    Drawer levels; // grid values from draws
    Draws draws;
    int64_t hf;
    uint64_t gridDraws; // draws of pass 1: one per grid point
    uint16_t u[kRun];
    double noise[kRun], value[kRun];
    PatternTerms terms[kRun];
    // With the pattern on and a period of at most kRun, a grid row's terms
    // once per tile column: column j · xSize lies where (j mod period) · xSize
    // does.  Amplitude 0 (flat): every draw is 128, so the levels of a row's
    // tile columns are all there is to it.
    bool cachePattern, flat;
    int64_t cachedRow = -1;            // the grid row of tileTerms and tileLevels
    PatternTerms *tileTerms = nullptr; // kRun of them, in the scratch block
    uint8_t tileLevels[kRun];
    // The blend's four weights by column within a cell (xSize ≤ kRun), in
    // the scratch block: the object lives on the caller's stack.
    double *wa = nullptr, *wp = nullptr, *wb = nullptr, *wq = nullptr;
    // Colours packed as red, green, blue in bits 0 … 23; heights by level.
    uint64_t packed[256];
    float heightOf[256];
    // Per row of the rectangle: the value each pixel takes (byte 0), and
    // the other bytes a masked one keeps.
    uint8_t *v0, *v1, *v2, *vi;
    uint8_t *prev, *next; // neighbours of a run of grid points
    // Grid rows of embossed values over the columns lo … hi the cells use,
    // then column 0 (the wrap of the last cell's corner); four at a time.
    int64_t lo, hi;
    int32_t span;
    struct Cached {
        int64_t gi = -1;
        uint8_t *e;
    } cache[4];
    int32_t victim = 0;
    // Grid rows of the neighbours, over the columns the rows of the
    // rectangle reach hiFreq cells away (winLo … winHi): a row read as the
    // next neighbours of one row is read again as the previous ones of the
    // row 2 · hiFreq below.  Slot gi mod kWindowRows.
    static constexpr int64_t kWindowRows = 66;
    int64_t winLo = 0, winHi = -1;
    int64_t winTag[kWindowRows];
    uint8_t *window = nullptr;
};

EmbossRect::EmbossRect(const RectJob &j)
    : job(j), d(*j.d), g(Grid::Of(j.width, j.height, j.d->xSize, j.d->ySize)),
      levels(Drawer::Of(*j.d, g)), draws(*j.d, levels) {
    hf = d.hiFreq;
    gridDraws = uint64_t(g.gridRows + 1) * uint64_t(g.gridCols + 1);
    // Columns of the cells that reach the rectangle, and their right corners.
    const int64_t x0 = job.x0, x1 = int64_t(job.x0) + job.w - 1;
    lo = x0 % g.xs == 0 && x0 >= g.xs ? x0 / g.xs - 1 : x0 / g.xs;
    hi = std::min<int64_t>(x1 / g.xs + 1, g.gridCols);
    span = int32_t(hi - lo + 1) + 1;
    // With 1 × 1 cells the points are the rectangle's own pixels.
    const int64_t a = g.xs == 1 && g.ys == 1 ? x0 : lo, b = g.xs == 1 && g.ys == 1 ? x1 : hi;
    const int64_t ahf = std::max(hf, -hf);
    if (hf != 0 && 2 * ahf + 2 <= kWindowRows) {
        winLo = std::max<int64_t>(a - ahf, 0);
        winHi = std::min<int64_t>(b + ahf, g.gridCols);
    }
    std::fill(winTag, winTag + kWindowRows, -1);
    cachePattern = d.patternOn && d.period >= 1 && d.period <= kRun &&
                   int64_t(g.gridCols) * g.xs <= INT32_MAX &&
                   int64_t(g.gridRows) * g.ys <= INT32_MAX;
    flat = d.amplitude == 0.0 && (cachePattern || !d.patternOn);
    PackTable(job.table, packed);
    for (int i = 0; i < 256; ++i)
        heightOf[i] = HeightOf(double(i));
}

// The pattern terms, and when flat the levels, of grid row gi's tile
// columns.
void EmbossRect::TileColumns(int64_t gi) {
    if (cachedRow == gi)
        return;
    cachedRow = gi;
    const int32_t count = cachePattern ? std::min<int32_t>(d.period, g.gridCols + 1) : 1;
    if (cachePattern)
        PatternAtRow(d.kind, 0, g.xs, int32_t(gi * g.ys), count, g.xs, g.ys, d.period, tileTerms);
    if (flat)
        for (int32_t k = 0; k < count; ++k) {
            const double w = cachePattern ? PatternValue(tileTerms[k], 128.0 * kInv255) : 128.0;
            tileLevels[k] = uint8_t(int32_t(ClampGrey(w)));
        }
}

// The grid value of draw u at grid point (i, j), its pattern position
// (j · xSize, i · ySize).
int32_t EmbossRect::GridValue(uint16_t draw, int64_t i, int64_t j) const {
    return levels.Level(draw, j * g.xs, i * g.ys);
}

// Grid values of points (gi, j0 … j0 + n − 1), all inside the grid: from
// the window's copy of row gi when they lie in it.
void EmbossRect::GridSegment(int64_t gi, int64_t j0, int32_t n, uint8_t *out) {
    if (!window || j0 < winLo || j0 + n - 1 > winHi) {
        DrawnSegment(gi, j0, n, out);
        return;
    }
    const int64_t slot = gi % kWindowRows, width = winHi - winLo + 1;
    uint8_t *row = window + size_t(slot) * size_t(width);
    if (winTag[slot] != gi) {
        DrawnSegment(gi, winLo, int32_t(width), row);
        winTag[slot] = gi;
    }
    std::memcpy(out, row + (j0 - winLo), size_t(n));
}

void EmbossRect::DrawnSegment(int64_t gi, int64_t j0, int32_t n, uint8_t *out) {
    if (flat || cachePattern)
        TileColumns(gi);
    const int64_t period = cachePattern ? d.period : 1;
    if (flat) {
        // One period, then copies of what is there: out[i] = out[i − period].
        int32_t i = 0;
        for (int32_t t = int32_t(Mod(j0, period)); i < n && i < period; ++i) {
            out[i] = tileLevels[t];
            t = t + 1 == period ? 0 : t + 1;
        }
        for (int32_t m = i; i < n; i += m, m += m)
            std::memcpy(out + i, out, size_t(std::min(m, n - i)));
        return;
    }
    const uint64_t k0 = uint64_t(gi) * uint64_t(g.gridCols + 1) + uint64_t(j0);
    if (cachePattern) {
        for (int32_t k = 0, m = 0; k < n; k += m) {
            m = std::min(kRun, n - k);
            draws.Run(k0 + uint64_t(k), m, u);
            for (int32_t i = 0, t = int32_t(Mod(j0 + k, period)); i < m; ++i) {
                const double w = SignedUnit(u[i]) * d.amplitude + 128.0;
                out[k + i] = uint8_t(int32_t(ClampGrey(PatternValue(tileTerms[t], w * kInv255))));
                t = t + 1 == period ? 0 : t + 1;
            }
        }
        return;
    }
    for (int32_t k = 0, m = 0; k < n; k += m) {
        m = std::min(kRun, n - k);
        draws.Run(k0 + uint64_t(k), m, u);
        const int64_t c0 = (j0 + k) * g.xs, py = gi * g.ys;
        const bool rows = d.patternOn && c0 + int64_t(m - 1) * g.xs <= INT32_MAX && py <= INT32_MAX;
        if (!rows) {
            for (int32_t i = 0; i < m; ++i)
                out[k + i] = uint8_t(GridValue(u[i], gi, j0 + k + i));
            continue;
        }
        for (int32_t i = 0; i < m; ++i)
            noise[i] = (SignedUnit(u[i]) * d.amplitude + 128.0) * kInv255;
        if (g.xs == 1) {
            BackgroundPatternRow(d.kind, int32_t(c0), int32_t(py), m, g.xs, g.ys, d.period, noise,
                                 value);
        } else {
            PatternAtRow(d.kind, int32_t(c0), g.xs, int32_t(py), m, g.xs, g.ys, d.period, terms);
            for (int32_t i = 0; i < m; ++i)
                value[i] = PatternValue(terms[i], noise[i]);
        }
        for (int32_t i = 0; i < m; ++i)
            out[k + i] = uint8_t(int32_t(ClampGrey(value[i])));
    }
}

// Fresh draws of pass 2 at the points (i, 0 … n − 1) of grid row i: the
// neighbour step cells back (step hiFreq) or ahead (−hiFreq) outside the
// grid.
int64_t EmbossRect::FreshInRow(int64_t i, int64_t n, int64_t step) const {
    if (i - step < 0 || i - step > g.gridRows)
        return n;
    return n - Overlap(0, n - 1, step, int64_t(g.gridCols) + step);
}

// Fresh draws of pass 2 before grid point (gi, gj) in row-major order.
uint64_t EmbossRect::FreshBefore(int64_t gi, int64_t gj) const {
    const int64_t cols = int64_t(g.gridCols) + 1;
    uint64_t n = 0;
    for (const int64_t step : {hf, -hf}) {
        // Rows whose neighbour row is inside: their points outside are the
        // columns whose neighbour column is outside.
        const int64_t inside = Overlap(0, gi - 1, step, int64_t(g.gridRows) + step);
        n += uint64_t(gi - inside) * uint64_t(cols);
        n += uint64_t(inside) * uint64_t(cols - Overlap(0, cols - 1, step, cols - 1 + step));
        n += uint64_t(FreshInRow(gi, gj, step));
    }
    return n;
}

// The neighbour values step cells away along the diagonal of the points
// (gi, j0 … j0 + n − 1), fresh ones left at 0 (Embossed draws them).
void EmbossRect::Neighbours(int64_t gi, int64_t j0, int32_t n, int64_t step, uint8_t *out) {
    int64_t i = gi - step;
    if (!d.patternOn) {
        i = WrapOff(i, g.gridRows);
        for (int32_t k = 0, m = 0; k < n; k += m) {
            const int64_t j = WrapOff(j0 + k - step, g.gridCols);
            m = int32_t(std::min<int64_t>(n - k, g.gridCols - j + 1));
            GridSegment(i, j, m, out + k);
        }
        return;
    }
    std::memset(out, 0, size_t(n));
    if (i < 0 || i > g.gridRows)
        return;
    const int64_t a = std::max<int64_t>(j0, step),
                  b = std::min<int64_t>(j0 + n - 1, g.gridCols + step);
    if (a <= b)
        GridSegment(i, a - step, int32_t(b - a + 1), out + (a - j0));
}

// Embossed values e (and, where g is not null, grid values) of the points
// (gi, j0 … j0 + n − 1).
void EmbossRect::Embossed(int64_t gi, int64_t j0, int32_t n, uint8_t *e, uint8_t *gv) {
    if (gv || hf == 0)
        GridSegment(gi, j0, n, gv ? gv : e);
    if (hf == 0) {
        if (gv)
            std::memcpy(e, gv, size_t(n));
        return;
    }
    Neighbours(gi, j0, n, hf, prev);
    Neighbours(gi, j0, n, -hf, next);
    // With the pattern on, a neighbour outside the grid is a fresh draw at
    // its wrapped place; the columns whose neighbours are both inside are
    // lo … hi.
    const int64_t last = g.gridCols;
    const bool rowsIn = !d.patternOn || (gi - hf >= 0 && gi - hf <= g.gridRows && gi + hf >= 0 &&
                                         gi + hf <= g.gridRows);
    const int64_t inLo = rowsIn ? std::max(hf, -hf) : last + 1;
    const int64_t inHi = rowsIn ? last - std::max(hf, -hf) : -1;
    // The columns inside: neither neighbour a fresh draw.
    int32_t in0 = 0, in1 = n;
    if (d.patternOn) {
        in0 = int32_t(std::clamp<int64_t>(inLo - j0, 0, n));
        in1 = int32_t(std::clamp<int64_t>(inHi - j0 + 1, in0, n));
    }
    const uint8_t *p = prev, *q = next; // locals: the byte stores alias the members
    for (int32_t c = in0; c < in1; ++c)
        e[c] = uint8_t((p[c] - q[c] + 256) >> 1);
    if (in0 == 0 && in1 == n)
        return;
    uint64_t k = gridDraws + FreshBefore(gi, j0);
    for (int32_t c = in0 == 0 ? in1 : 0; c < n; c = c + 1 == in0 ? in1 : c + 1) {
        const int64_t j = j0 + c;
        int32_t pv = prev[c], nv = next[c];
        int64_t pi = gi - hf, pj = j - hf, ni = gi + hf, nj = j + hf;
        // Both indices wrap, whether or not the first is inside.
        const bool piIn = WrapOn(pi, g.gridRows, d.period);
        const bool pjIn = WrapOn(pj, g.gridCols, d.period);
        const bool niIn = WrapOn(ni, g.gridRows, d.period);
        const bool njIn = WrapOn(nj, g.gridCols, d.period);
        const bool pIn = piIn && pjIn, nIn = niIn && njIn;
        if (!pIn)
            pv = GridValue(draws.At(k++), pi, pj);
        if (!nIn)
            nv = GridValue(draws.At(k++), ni, nj);
        e[c] = uint8_t((pv - nv + 256) >> 1);
    }
}

// Embossed values (and with a mask grid values) of grid row gi over the
// columns lo … hi, then column 0.
const uint8_t *EmbossRect::CachedRow(int64_t gi) {
    for (const Cached &c : cache)
        if (c.gi == gi)
            return c.e;
    Cached &c = cache[victim];
    victim = (victim + 1) % 4;
    c.gi = gi;
    uint8_t *gv = job.mask ? c.e + span : nullptr;
    Embossed(gi, lo, span - 1, c.e, gv);
    Embossed(gi, 0, 1, c.e + span - 1, gv ? gv + span - 1 : nullptr);
    return c.e;
}

// With 1 × 1 cells every pixel is a grid point whose value is its embossed
// value; a masked one keeps (embossed, grid, embossed), index embossed.
void EmbossRect::OnePassRow(int32_t row) {
    Embossed(int64_t(job.y0) + row, job.x0, job.w, v0, job.mask ? v1 : nullptr);
    Write(row, v0, v1, v0, v0);
}

// Each pixel takes the blend of the last cell over it that the mask lets
// fill (the one below, then the one to the right, wins), or without one its
// grid value at a grid point and 0 elsewhere.  A masked pixel keeps that,
// and at a grid point its grid and embossed values, index the grid value.
void EmbossRect::CellsRow(int32_t row) {
    const int64_t xs = g.xs, ys = g.ys, y = int64_t(job.y0) + row;
    const int64_t r1 = y - y % ys, r0 = y % ys == 0 && r1 >= ys ? r1 - ys : -1;
    const int64_t gi1 = r1 / ys, gy = y == g.height - 1 ? g.gridRows : y % ys == 0 ? y / ys : -1;
    // The rows of the cells' corners: at most four, fetched before use.
    const uint8_t *t1 = CachedRow(gi1);
    const uint8_t *b1 = CachedRow(gi1 + 1 > g.gridRows ? 0 : gi1 + 1);
    const uint8_t *t0 = r0 >= 0 ? CachedRow(gi1 - 1) : nullptr;
    const uint8_t *gr = gy >= 0 ? CachedRow(gy) : nullptr;
    const auto col = [&](int64_t gj) { return size_t(gj >= lo ? gj - lo : span - 1); };
    if (!job.mask && xs <= kRun) {
        BlendRow(y, r1, t1, b1);
        Write(row, v0, v1, v2, vi);
        return;
    }
    for (int32_t i = 0; i < job.w; ++i) {
        const int64_t x = int64_t(job.x0) + i;
        const int64_t c1 = x - x % xs, c0 = x % xs == 0 && c1 >= xs ? c1 - xs : -1;
        const int64_t gx = x == g.width - 1 ? g.gridCols : x % xs == 0 ? x / xs : -1;
        const bool point = gr && gx >= 0;
        // The cells over the pixel, latest first.
        const int64_t cells[4][2] = {{r1, c1}, {r1, c0}, {r0, c1}, {r0, c0}};
        int k = 0;
        if (job.mask)
            while (k < 4 &&
                   (cells[k][0] < 0 || cells[k][1] < 0 || job.Masked(cells[k][0], cells[k][1])))
                ++k;
        if (k < 4) {
            const int64_t r = cells[k][0], c = cells[k][1], gj = c / xs;
            const int64_t nj = gj + 1 > g.gridCols ? 0 : gj + 1;
            const uint8_t *top = r == r1 ? t1 : t0, *bottom = r == r1 ? b1 : t1;
            const double a = top[col(gj)], b = top[col(nj)], p = bottom[col(gj)],
                         q = bottom[col(nj)];
            const double fx = double(x - c) / double(xs), fy = double(y - r) / double(ys);
            const double m = fx * fy;
            v0[i] = uint8_t(
                int32_t(((a * (((1.0 - fx) - fy) + m) + p * (fy - m)) + b * (fx - m)) + q * m));
        } else {
            v0[i] = point ? gr[span + col(gx)] : 0;
        }
        v1[i] = vi[i] = point && job.mask ? gr[span + col(gx)] : 0;
        v2[i] = point ? gr[col(gx)] : 0;
    }
    Write(row, v0, v1, v2, vi);
}

// Without a mask every pixel takes the cell whose corner is at or before it
// (r1, its column's), blended as CellsRow blends it; the weights of the
// columns of a cell are made once a row.
void EmbossRect::BlendRow(int64_t y, int64_t r1, const uint8_t *top, const uint8_t *bottom) {
    const int64_t xs = g.xs, x0 = job.x0;
    const double fy = double(y - r1) / double(g.ys);
    // The columns used: those of one cell's part, or every column of a cell.
    const int64_t first = x0 % xs;
    const bool within = first + job.w <= xs;
    const int64_t from = within ? first : 0, to = within ? first + job.w : xs;
    for (int64_t i = from; i < to; ++i) {
        const double fx = double(i) / double(xs), m = fx * fy;
        wa[i] = ((1.0 - fx) - fy) + m;
        wp[i] = fy - m;
        wb[i] = fx - m;
        wq[i] = m;
    }
    int64_t i = first, gj = x0 / xs;
    for (int32_t k = 0; k < job.w; ++k) {
        const int64_t nj = gj + 1 > g.gridCols ? 0 : gj + 1;
        const size_t cj = size_t(gj >= lo ? gj - lo : span - 1);
        const size_t cn = size_t(nj >= lo ? nj - lo : span - 1);
        const double a = top[cj], b = top[cn], p = bottom[cj], q = bottom[cn];
        v0[k] = uint8_t(int32_t(((a * wa[i] + p * wp[i]) + b * wb[i]) + q * wq[i]));
        if (++i == xs) {
            i = 0;
            ++gj;
        }
    }
}

void EmbossRect::Write(int32_t row, const uint8_t *b0, const uint8_t *b1, const uint8_t *b2,
                       const uint8_t *bi) {
    const RectRow out = RectRow::Of(job, row);
    const int64_t y = int64_t(job.y0) + row;
    if (!job.mask) {
        const int32_t w = job.w;
        if (out.rgb)
            LookupRow(b0, w, job.table, packed, out.rgb);
        if (out.index)
            std::memcpy(out.index, b0, size_t(w));
        if (out.heights)
            for (int32_t i = 0; i < w; ++i)
                out.heights[i] = heightOf[b0[i]];
        return;
    }
    for (int32_t i = 0; i < job.w; ++i) {
        const bool masked = job.Masked(y, int64_t(job.x0) + i);
        const uint8_t level = masked ? bi[i] : b0[i];
        if (out.rgb) {
            uint8_t *px = out.rgb + 3 * size_t(i);
            if (masked) {
                px[0] = b0[i];
                px[1] = b1[i];
                px[2] = b2[i];
            } else {
                std::memcpy(px, job.table + 3 * size_t(b0[i]), 3);
            }
        }
        if (out.index)
            out.index[i] = level;
        if (out.heights)
            out.heights[i] = heightOf[level];
    }
}

int32_t EmbossRect::Run() {
    const bool onePass = g.xs == 1 && g.ys == 1;
    const size_t w = size_t(job.w), n = std::max(w, size_t(span));
    const uint64_t windowBytes =
        winHi >= winLo ? uint64_t(kWindowRows) * uint64_t(winHi - winLo + 1) : 0;
    // Doubles first, then the terms, then bytes: each part stays aligned.
    const uint64_t weightBytes = 4 * uint64_t(kRun) * sizeof(double);
    const uint64_t termBytes = uint64_t(kRun) * sizeof(PatternTerms);
    Scratch scratch;
    uint8_t *mem = scratch.Get(weightBytes + termBytes + 4 * uint64_t(w) + 2 * uint64_t(n) +
                               8 * uint64_t(span) + windowBytes);
    if (!mem)
        return Q32_ERR_NO_MEMORY;
    wa = reinterpret_cast<double *>(mem);
    wp = wa + kRun;
    wb = wp + kRun;
    wq = wb + kRun;
    tileTerms = reinterpret_cast<PatternTerms *>(mem + weightBytes);
    mem += weightBytes + termBytes;
    v0 = mem;
    v1 = v0 + w;
    v2 = v1 + w;
    vi = v2 + w;
    prev = vi + w;
    next = prev + n;
    for (int k = 0; k < 4; ++k)
        cache[k].e = next + n + 2 * size_t(span) * size_t(k);
    if (windowBytes)
        window = next + n + 8 * size_t(span);
    for (int32_t row = 0; row < job.h; ++row) {
        if (onePass)
            OnePassRow(row);
        else
            CellsRow(row);
        if (const int32_t error = job.RowDone())
            return error;
    }
    return 0;
}

} // namespace

int32_t RenderEmbossRect(const RectJob &job) {
    return EmbossRect(job).Run();
}

} // namespace q32
