// The emboss path's grid: its geometry, the draws of its points and the
// wrap of neighbour indices, shared by the full render (emboss.cpp) and the
// rectangles (emboss_rect.cpp).
#ifndef Q32_EMBOSS_GRID_H
#define Q32_EMBOSS_GRID_H

#include "synth/basis.h"
#include "synth/frame.h"
#include "synth/pattern.h"
#include "synth/render.h"
#include "synth/sse2.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define Q32_EMBOSS_SSE2 1
#endif

namespace q32 {

constexpr double kInv255 = 0.00392156862745098;

// Last grid index of n pixels with step s: (n − 1) / s, plus 1 when there
// is a remainder.
inline int32_t LastIndex(int32_t n, int32_t s) {
    const int32_t q = (n - 1) / s;
    return (n - 1) % s != 0 ? q + 1 : q;
}

// The grid of a width × height image with steps xSize and ySize (a step
// of 0 counts as 1: every column or row is a grid column or row).
struct Grid {
    int32_t width, height;
    int32_t xs, ys;             // grid steps
    int32_t gridCols, gridRows; // last grid column and row index
    static Grid Of(int32_t width, int32_t height, int32_t xSize, int32_t ySize) {
        Grid g{width, height, std::max(xSize, 1), std::max(ySize, 1), 0, 0};
        if (width > 0 && height > 0) {
            g.gridCols = LastIndex(width, g.xs);
            g.gridRows = LastIndex(height, g.ys);
        }
        return g;
    }
    int32_t ColAt(int64_t j) const { return j == gridCols ? width - 1 : int32_t(j * xs); }
    int32_t RowAt(int64_t i) const { return i == gridRows ? height - 1 : int32_t(i * ys); }
    // Grid row index of row r, or −1 when r is no grid row.
    int32_t RowIndex(int32_t r) const {
        if (r == height - 1)
            return gridRows;
        return r % ys == 0 ? r / ys : -1;
    }
};

// The draws of the grid: a grid value from each draw of the generator.
struct Drawer {
    Random16 random;
    double amplitude;
    bool patternOn;
    int32_t kind, xs, ys, period;

    // The record's draws, from its seed xyzCoor + 32718.
    static Drawer Of(const Derived &d, const Grid &g) {
        return {{uint16_t(uint32_t(d.xyzCoor) + 32718u)},
                d.amplitude,
                d.patternOn,
                d.kind,
                g.xs,
                g.ys,
                d.period};
    }
    // The grid value of draw u at pattern position (px, py).
    int32_t Level(uint16_t u, int64_t px, int64_t py) const {
        double w = SignedUnit(u) * amplitude + 128.0;
        if (patternOn)
            w = BackgroundPattern(kind, int32_t(px), int32_t(py), xs, ys, period, w * kInv255);
        return int32_t(ClampGrey(w));
    }
    int32_t Draw(int64_t px, int64_t py) { return Level(random.Next(), px, py); }
};

// Draws of a row at once: eight chains, each eight steps of the generator
// ahead (s' = A8 · s + C8 mod 65536), give the sequence one draw after the
// other would, without one long dependency chain; in SSE2 the eight chains
// are the 16-bit lanes of one vector.
struct Jump8 {
    uint16_t a = 1, c = 0;
    Jump8() {
        uint32_t ja = 1, jc = 0;
        for (int i = 0; i < 8; ++i) { // compose s -> 25713 s + 13849 eight times
            ja = (25713u * ja) & 0xFFFFu;
            jc = (25713u * jc + 13849u) & 0xFFFFu;
        }
        a = uint16_t(ja);
        c = uint16_t(jc);
    }
};

inline void DrawRow(Random16 &random, uint16_t *u, int32_t n) {
    static const Jump8 jump;
    int32_t i = 0;
    for (; i < n && i < 8; ++i)
        u[i] = random.Next();
#ifdef Q32_EMBOSS_SSE2
    if (i + 8 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u));
        const __m128i a = _mm_set1_epi16(int16_t(jump.a)), c = _mm_set1_epi16(int16_t(jump.c));
        for (; i + 8 <= n; i += 8) {
            v = _mm_add_epi16(_mm_mullo_epi16(v, a), c);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(u + i), v);
        }
    }
#endif
    for (; i < n; ++i)
        u[i] = uint16_t(uint32_t(jump.a) * u[i - 8] + jump.c);
    if (n > 8)
        random.state = u[n - 1];
}

// State of the generator after n steps from s: the step s -> 25713 s + 13849
// composed with itself by squaring.
inline uint16_t Advance(uint16_t s, uint64_t n) {
    uint32_t a = 25713u, c = 13849u;
    for (; n != 0; n >>= 1) {
        if (n & 1)
            s = uint16_t(a * s + c);
        c = (a * c + c) & 0xFFFFu;
        a = (a * a) & 0xFFFFu;
    }
    return s;
}

// a mod n for a ≥ 0 and n ≥ 1, in 32 bits where both fit (a 64-bit division
// is a library call on i686).
inline int64_t Mod(int64_t a, int64_t n) {
    if (a <= INT32_MAX && n <= INT32_MAX)
        return int32_t(a) % int32_t(n);
    return a % n;
}

// Neighbour index with the pattern off: wraps into 0 … last, never negative.
inline int64_t WrapOff(int64_t i, int64_t last) {
    const int64_t n = last + 1;
    return i >= 0 ? Mod(i, n) : last - Mod(-1 - i, n);
}

// With the pattern on: indices 0 … last stay and are inside (true); others
// are taken into the pattern's period and are outside.  A period below 1
// wraps as a period of 1.
inline bool WrapOn(int64_t &i, int64_t last, int64_t period) {
    if (i >= 0 && i <= last)
        return true;
    period = std::max<int64_t>(period, 1);
    i = i > last ? Mod(i, period) : period - Mod(-i, period);
    return false;
}

} // namespace q32

#endif
