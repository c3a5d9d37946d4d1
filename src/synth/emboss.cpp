// The generator's emboss path: a grid of random grey levels, optionally
// shaped by a background pattern, embossed along the diagonal, filled by
// bilinear cells and coloured.  Four passes over the rows, each row ending
// with a progress step.
//
// Slots of a working pixel during the passes: byte 0 the grid value, later
// the value pass 4 colours; byte 1 the grid value; byte 2 the embossed value.
#include "host/q32host.h"
#include "synth/frame.h"
#include "synth/pattern.h"
#include "synth/render.h"

#include <algorithm>
#include <cstring>

namespace q32 {

namespace {

constexpr double kInv255 = 0.00392156862745098;

struct Grid {
    int32_t width, height;
    int32_t xs, ys;               // grid steps
    int32_t gridCols, gridRows;   // last grid column and row index
    int32_t colAt(int64_t j) const { return j == gridCols ? width - 1 : int32_t(j * xs); }
    int32_t rowAt(int64_t i) const { return i == gridRows ? height - 1 : int32_t(i * ys); }
    // Grid row index of row r, or −1 when r is no grid row.
    int32_t rowIndex(int32_t r) const {
        if (r == height - 1)
            return gridRows;
        return r % ys == 0 ? r / ys : -1;
    }
};

// Last grid index of n pixels with step s: (n − 1) / s, plus 1 when there
// is a remainder.
int32_t LastIndex(int32_t n, int32_t s) {
    const int32_t q = (n - 1) / s;
    return (n - 1) % s != 0 ? q + 1 : q;
}

struct Drawer {
    Random16 random;
    double amplitude;
    bool patternOn;
    int32_t kind, xs, ys, period;

    int32_t Draw(int64_t px, int64_t py) {
        const uint16_t u = random.Next();
        double w = SignedUnit(u) * amplitude + 128.0;
        if (patternOn)
            w = BackgroundPattern(kind, int32_t(px), int32_t(py), xs, ys, period, w * kInv255);
        return int32_t(ClampGrey(w));
    }
};

// Neighbour index with the pattern off: wraps into 0 … last, never negative.
int64_t WrapOff(int64_t i, int64_t last) {
    const int64_t n = last + 1;
    return i >= 0 ? i % n : last - ((-1 - i) % n);
}

// With the pattern on: indices 0 … last stay and are inside (true); others
// are taken into the pattern's period and are outside.
bool WrapOn(int64_t &i, int64_t last, int64_t period) {
    if (i >= 0 && i <= last)
        return true;
    i = i > last ? i % period : period - ((-i) % period);
    return false;
}

} // namespace

int32_t RenderEmbossPath(Frame &f) {
    const TextureData &td = *f.record;
    Grid g;
    g.width = f.width;
    g.height = f.height;
    // A step of 0 counts as 1: every column (row) is a grid column (row).
    g.xs = std::max(td.xSize, 1);
    g.ys = std::max(td.ySize, 1);
    const bool any = g.width > 0 && g.height > 0;
    g.gridCols = any ? LastIndex(g.width, g.xs) : 0;
    g.gridRows = any ? LastIndex(g.height, g.ys) : 0;

    Drawer draw;
    draw.random.state = uint16_t(uint32_t(td.xyzCoor) + 32718u);
    draw.amplitude = double(td.amplitude);
    draw.patternOn = f.patternOn;
    draw.kind = td.backImage;
    draw.xs = g.xs;
    draw.ys = g.ys;
    draw.period = td.maxRandom;

    ProgressBegin(f.progress, *f.progress.hook, 4 * f.byteSize);
    const int32_t w = g.width, h = any ? g.height : 0;
    // Rows of an image without columns still count for progress.
    const int32_t rows = g.height;

    // Pass 1: the grid.
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t gi = any ? g.rowIndex(r) : -1;
        if (gi >= 0) {
            for (int32_t j = 0; j <= g.gridCols; ++j) {
                const int32_t v = draw.Draw(int64_t(j) * g.xs, int64_t(gi) * g.ys);
                const int32_t c = g.colAt(j);
                uint8_t *px = Pixel(f, r, c);
                px[0] = px[1] = px[2] = uint8_t(v);
                if (f.index)
                    f.index[At(f, r, c)] = uint8_t(v);
            }
        }
        if (!ProgressRow(f.progress, f.rowBytes))
            return Q32_ERR_CANCELLED;
    }

    // Pass 2: embossing, hiFreq cells apart along the diagonal.
    const int64_t hf = td.hiFreq;
    if (hf != 0) {
        const int64_t period = td.maxRandom;
        auto neighbour = [&](int64_t i, int64_t j) -> int32_t {
            if (f.patternOn) {
                const bool inI = WrapOn(i, g.gridRows, period);
                const bool inJ = WrapOn(j, g.gridCols, period);
                if (!inI || !inJ)
                    return draw.Draw(j * g.xs, i * g.ys);
            } else {
                i = WrapOff(i, g.gridRows);
                j = WrapOff(j, g.gridCols);
            }
            return Pixel(f, g.rowAt(i), g.colAt(j))[0];
        };
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t gi = any ? g.rowIndex(r) : -1;
            if (gi >= 0) {
                for (int32_t j = 0; j <= g.gridCols; ++j) {
                    const int32_t prev = neighbour(gi - hf, j - hf);
                    const int32_t next = neighbour(gi + hf, j + hf);
                    const double e = double(prev - next) * 0.5 + 128.0;
                    Pixel(f, r, g.colAt(j))[2] = uint8_t(int32_t(ClampGrey(e)));
                }
            }
            if (!ProgressRow(f.progress, f.rowBytes))
                return Q32_ERR_CANCELLED;
        }
    }

    // Pass 3: the cells.
    if (g.xs == 1 && g.ys == 1) {
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t *px = Pixel(f, r, 0);
            uint8_t *idx = f.index ? f.index + At(f, r, 0) : nullptr;
            for (int32_t c = 0; c < w; ++c) {
                px[3 * size_t(c)] = px[3 * size_t(c) + 2];
                if (idx)
                    idx[c] = px[3 * size_t(c) + 2];
            }
            if (!ProgressRow(f.progress, f.rowBytes))
                return Q32_ERR_CANCELLED;
        }
    } else {
        const double dx = double(g.xs), dy = double(g.ys);
        for (int32_t r = 0; r < rows; ++r) {
            if (r < h && r % g.ys == 0) {
                const int64_t ni = (int64_t(r / g.ys) + 1) % (int64_t(g.gridRows) + 1);
                const int32_t rr = g.rowAt(ni);
                const int32_t yEnd = int32_t(std::min<int64_t>(int64_t(r) + g.ys, h - 1));
                for (int64_t c = 0; c < w; c += g.xs) {
                    if (f.mask && !f.mask[At(f, r, c)])
                        continue;
                    const int64_t nj = (c / g.xs + 1) % (int64_t(g.gridCols) + 1);
                    const int32_t v = g.colAt(nj);
                    const double a = Pixel(f, r, c)[2];
                    const double b = Pixel(f, r, v)[2];
                    const double p = Pixel(f, rr, c)[2];
                    const double q = Pixel(f, rr, v)[2];
                    const int64_t xEnd = std::min<int64_t>(c + g.xs, w - 1);
                    for (int32_t y = r; y <= yEnd; ++y) {
                        const double fy = double(y - r) / dy;
                        uint8_t *row = Pixel(f, y, 0);
                        for (int64_t x = c; x <= xEnd; ++x) {
                            const double fx = double(x - c) / dx;
                            const double m = fx * fy;
                            const double value =
                                ((a * (((1.0 - fx) - fy) + m) + p * (fy - m)) + b * (fx - m)) +
                                q * m;
                            row[3 * size_t(x)] = uint8_t(int32_t(value));
                        }
                    }
                }
            }
            if (!ProgressRow(f.progress, f.rowBytes))
                return Q32_ERR_CANCELLED;
        }
    }

    // Pass 4: colouring.  A whole grey level takes its table entry alone,
    // with or without betterQuality.
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t *px = Pixel(f, r, 0);
        const uint8_t *m = f.mask ? f.mask + At(f, r, 0) : nullptr;
        uint8_t *idx = f.index ? f.index + At(f, r, 0) : nullptr;
        for (int32_t c = 0; c < w; ++c) {
            if (m && !m[c])
                continue;
            const uint8_t v = px[3 * size_t(c)];
            std::memcpy(px + 3 * size_t(c), f.table + 3 * size_t(v), 3);
            if (idx)
                idx[c] = v;
        }
        if (!ProgressRow(f.progress, f.rowBytes))
            return Q32_ERR_CANCELLED;
    }
    return 0;
}

} // namespace q32
