// The sixteen background patterns over tile coordinates R, S in [0, 1], in
// one evaluator: PatternAt takes each kind's terms at a pixel, PatternValue
// (pattern.h) combines them with the noise; BackgroundPattern is the two.
#include "synth/pattern.h"
#include "synth/abi.h"
#include "synth/absval.h"

#include "synth/sine.h"

#include <cmath>

namespace q32 {

namespace {

inline double Max(double a, double b) {
    return a > b ? a : b;
}

// (v mod n) / (n - 1) for a tile of n = a · b pixels, the product taken in 64
// bits.  A tile of fewer than two pixels (a one-pixel tile, or a size or
// period of 0 or below) gives 0.  v is reduced to a non-negative residue.
inline double TileCoordinate(int32_t v, int32_t a, int32_t b) {
    const int64_t n = int64_t(a) * int64_t(b);
    if (n < 2)
        return 0.0;
    if (n <= INT32_MAX && v >= 0) // the usual case, in 32 bits
        return double(v % int32_t(n)) / double(int32_t(n) - 1);
    int64_t m = int64_t(v) % n;
    if (m < 0)
        m += n;
    return double(m) / double(n - 1);
}

// Distance from v to the nearest multiple of step (0.25 or 0.5); halfway takes
// the lower one.  v ≤ 1, so k never passes 1 / step.
inline double Dist(double v, double step, int limit) {
    const double half = step * 0.5;
    int k = 0;
    while (k < limit && !(v <= k * step + half))
        ++k;
    return Fabs(k * step - v);
}

// Local coordinate in (-1, 1] of v's cell among n cells; nv is n · v.
inline double Cell(double v, double nv, int n) {
    const double width = 1.0 / n;
    int m = 1;
    while (m < n && !(v <= m * width))
        ++m;
    return ((nv - m) * 2.0) + 1.0;
}

// Smallest i ≥ first with v ≤ i · 0.125 + bias (i at most 8).
inline int Course(double v, int first, double bias) {
    int i = first;
    while (i < 8 && !(v <= i * 0.125 + bias))
        ++i;
    return i;
}

inline double Wave(double R, double X) {
    const double s = Sine(((R + X) * kQuarterPi) * 4.0);
    if (s > 0.0)
        return (1.0 - ((((3.2687074829931975 * s) - 3.8187074829931973) * s) * s + 1.0)) * 255.0;
    return (1.0 - (1.0 - ((((4.068027210884353 * s) + 4.668027210884353) * s) * s))) * 255.0;
}

// Two wavy stripes without the noise: 1 − |E|.
inline double StripesValue(double R, double S) {
    double t;
    if (R < 0.5) {
        const double w = Sine((kQuarterPi * S) * 8.0);
        const double m = 1.0 - Fabs((R * 4.0) - 1.0);
        const double u = R + ((w * m) * 0.1);
        t = u + u;
    } else {
        const double w = Sine(((S * 8.0) + 6.5) * kQuarterPi);
        const double m = 1.0 - Fabs((R * 4.0) - 3.0);
        const double u = R + ((w * m) * 0.1);
        t = (u + u) - 1.0;
    }
    if (t < 0.0)
        t = t + 1.0;
    if (t > 1.0)
        t = t - 1.0;
    const double E = (t + t) - 1.0;
    return 1.0 - Fabs(E);
}

// Brick of the two-course wall: local a, b in (-1, 1) and the brick's index
// 0 … 4 (lower course left, right; upper course left half, middle, right half).
struct Brick {
    double a, b;
    int index;
};

inline Brick WallBrick(double R, double S) {
    if (S <= 0.5) {
        const double b = (S * 4.0) - 1.0;
        if (R <= 0.5)
            return {(R * 4.0) - 1.0, b, 0};
        return {(R * 4.0) - 3.0, b, 1};
    }
    const double b = (S * 4.0) - 3.0;
    if (R <= 0.25)
        return {R * 4.0, b, 2};
    if (R < 0.75)
        return {(R * 4.0) - 2.0, b, 3};
    return {(R * 4.0) - 4.0, b, 4};
}

// Diamond shading without the noise: val of the cell coordinates I, J.
inline double DiamondValue(double I, double J) {
    double val;
    double p, r;
    bool corner = true;
    if (I + J > 1.0) {
        p = I - 1.0, r = J - 1.0;
    } else if (I + J < -1.0) {
        p = I + 1.0, r = J + 1.0;
    } else if (J - I > 1.0) {
        p = I + 1.0, r = J - 1.0;
    } else if (J - I < -1.0) {
        p = I - 1.0, r = J + 1.0;
    } else {
        corner = false;
        p = r = 0.0;
    }
    if (corner) {
        val = 1.0 - (std::sqrt(r * r + p * p) / kHalfSqrt2) * 0.5;
        if (val < 0.5)
            val = 0.5;
    } else {
        val = (std::sqrt(I * I + J * J) / kHalfSqrt2) * 0.5;
        if (val > 0.5)
            val = 0.5;
    }
    return val;
}

// Five stripes of unequal width without the noise.
inline double UnequalStripesValue(double R) {
    double t;
    if (R <= 0.125)
        t = R * 16.0;
    else if (R <= 0.375)
        t = (R - 0.125) * 8.0;
    else if (R <= 0.75)
        t = (R - 0.375) * 5.333333333333333;
    else if (R <= 0.875)
        t = (R - 0.75) * 16.0;
    else
        t = (R - 0.875) * 16.0;
    return Fabs(t - 1.0);
}

// Small bricks without the noise: the level (mortar 255, kind 15 brick 96)
// or, for a kind 16 brick, its grey (c · 3) + 64.
inline PatternTerms SmallBricksTerms(bool ownGrey, double R, double S) {
    const int i = Course(S, 1, 0.0);
    const double B = Fabs(((S * 8.0) - i) * 2.0 + 1.0);
    int j;
    double A;
    if (i & 1) {
        j = Course(R, 1, 0.0);
        A = Fabs(((R * 8.0) - j) * 2.0 + 1.0);
    } else {
        j = Course(R, 0, 0.0625);
        A = Fabs(((R * 8.0) - j) * 2.0);
        if (j == 8)
            j = 0;
    }
    if (A >= 0.9 || B >= 0.9)
        return {PatternTerms::kLevel, 255.0, 0.0};
    if (!ownGrey)
        return {PatternTerms::kLevel, 96.0, 0.0};
    const int c = (25 * i * i + 10 * j) % 64;
    return {PatternTerms::kGrey, double((c * 3) + 64), 0.0};
}

// Inlined into both callers, so that in BackgroundPattern each kind's form is
// known where PatternValue switches on it, and the two switches fold into one.
Q32_INLINE PatternTerms TermsOf(int32_t kind, double R, double S) {
    using T = PatternTerms;
    switch (kind) {
    case 1: return {T::kWave, R, 0.0};
    case 2: return {T::kSum, Fabs((R + R) - 1.0), 255.0};
    case 3: return {T::kSum, StripesValue(R, S), 255.0};
    case 4: {
        static constexpr double kLevel[5] = {148.0, 48.0, 98.0, 198.0, 98.0};
        const Brick k = WallBrick(R, S);
        if (k.a < 0.975 && k.a > -0.975 && k.b < 0.975 && k.b > -0.975)
            return {T::kLevel, kLevel[k.index], 0.0};
        return {T::kLevel, 32.0, 0.0};
    }
    case 5: return {T::kSum, std::sqrt((R - 0.5) * (R - 0.5) + (S - 0.5) * (S - 0.5)), 510.0};
    case 6: return {T::kSum, Dist(R, 0.25, 4) * 8.0, 255.0};
    case 7: return {T::kProduct, Dist(R, 0.25, 4) * 8.0, Dist(S, 0.25, 4) * 8.0};
    case 8: return {T::kSum, DiamondValue(Cell(S, S * 4.0, 4), Cell(R, R * 4.0, 4)), 255.0};
    case 9: return {T::kProduct, Dist(R, 0.5, 2) * 4.0, Dist(S, 0.5, 2) * 4.0};
    case 10: return {T::kSum, DiamondValue(Cell(S, S + S, 2), Cell(R, R + R, 2)), 255.0};
    case 11: return {T::kSum, Fabs((S + S) - 1.0), 255.0};
    case 12: return {T::kSum, Max(Dist(R, 0.5, 2), Dist(S, 0.5, 2)), 255.0};
    case 13: return {T::kSum, UnequalStripesValue(R), 255.0};
    case 14: {
        static constexpr double kBright[5] = {255.0, 192.0, 128.0, 220.0, 128.0};
        const Brick k = WallBrick(R, S);
        return {T::kPyramid, kBright[k.index], Max(Fabs(k.a), Fabs(k.b))};
    }
    case 15: return SmallBricksTerms(false, R, S);
    case 16: return SmallBricksTerms(true, R, S);
    default: return {T::kPlain, 0.0, 0.0};
    }
}

Q32_INLINE PatternTerms TermsAt(int32_t kind, int32_t col, int32_t row, int32_t xSize,
                                int32_t ySize, int32_t period) {
    if (kind < 1 || kind > 16)
        return {PatternTerms::kPlain, 0.0, 0.0};
    return TermsOf(kind, TileCoordinate(col, xSize, period), TileCoordinate(row, ySize, period));
}

// fn(j, terms) for the pixels (c0 + j · step, row), j < n, K a constant so
// that the terms and their form fold into fn.  The tile column moves on by
// step a pixel.
template <int32_t K, class Fn>
Q32_INLINE void ForEachTerms(int32_t c0, int32_t step, int32_t row, int32_t n, int32_t xSize,
                             int32_t ySize, int32_t period, Fn fn) {
    const double S = TileCoordinate(row, ySize, period);
    const int64_t w = int64_t(xSize) * int64_t(period);
    if (w < 2 || w > INT32_MAX || c0 < 0 || step < 0 || step >= w) {
        for (int32_t j = 0; j < n; ++j)
            fn(j,
               TermsOf(K, TileCoordinate(int32_t(int64_t(c0) + int64_t(j) * step), xSize, period),
                       S));
        return;
    }
    const uint32_t tile = uint32_t(w);
    const double last = double(int32_t(tile - 1));
    uint32_t m = uint32_t(c0) % tile;
    for (int32_t j = 0; j < n; ++j) {
        fn(j, TermsOf(K, double(int32_t(m)) / last, S));
        m += uint32_t(step); // below 2 · tile < 2^32
        if (m >= tile)
            m -= tile;
    }
}

template <int32_t K>
void PatternRowOf(int32_t c0, int32_t row, int32_t n, int32_t xSize, int32_t ySize, int32_t period,
                  const double *noise, double *out) {
    ForEachTerms<K>(c0, 1, row, n, xSize, ySize, period,
                    [&](int32_t j, const PatternTerms &t) { out[j] = PatternValue(t, noise[j]); });
}

template <int32_t K>
void PatternAtRowOf(int32_t c0, int32_t step, int32_t row, int32_t n, int32_t xSize, int32_t ySize,
                    int32_t period, PatternTerms *out) {
    ForEachTerms<K>(c0, step, row, n, xSize, ySize, period,
                    [&](int32_t j, const PatternTerms &t) { out[j] = t; });
}

} // namespace

void PatternAtRow(int32_t kind, int32_t c0, int32_t step, int32_t row, int32_t n, int32_t xSize,
                  int32_t ySize, int32_t period, PatternTerms *out) {
    using Row =
        void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, PatternTerms *);
    static constexpr Row kRows[17] = {PatternAtRowOf<0>,  PatternAtRowOf<1>,  PatternAtRowOf<2>,
                                      PatternAtRowOf<3>,  PatternAtRowOf<4>,  PatternAtRowOf<5>,
                                      PatternAtRowOf<6>,  PatternAtRowOf<7>,  PatternAtRowOf<8>,
                                      PatternAtRowOf<9>,  PatternAtRowOf<10>, PatternAtRowOf<11>,
                                      PatternAtRowOf<12>, PatternAtRowOf<13>, PatternAtRowOf<14>,
                                      PatternAtRowOf<15>, PatternAtRowOf<16>};
    if (kind < 1 || kind > 16) {
        for (int32_t j = 0; j < n; ++j)
            out[j] = {PatternTerms::kPlain, 0.0, 0.0};
        return;
    }
    kRows[kind](c0, step, row, n, xSize, ySize, period, out);
}

PatternTerms PatternAt(int32_t kind, int32_t col, int32_t row, int32_t xSize, int32_t ySize,
                       int32_t period) {
    return TermsAt(kind, col, row, xSize, ySize, period);
}

double PatternWave(double R, double noise) {
    return Wave(R, noise);
}

double BackgroundPattern(int32_t kind, int32_t col, int32_t row, int32_t xSize, int32_t ySize,
                         int32_t period, double noise) {
    return PatternValue(TermsAt(kind, col, row, xSize, ySize, period), noise);
}

void BackgroundPatternRow(int32_t kind, int32_t c0, int32_t row, int32_t n, int32_t xSize,
                          int32_t ySize, int32_t period, const double *noise, double *out) {
    using Row =
        void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const double *, double *);
    static constexpr Row kRows[17] = {
        PatternRowOf<0>,  PatternRowOf<1>,  PatternRowOf<2>,  PatternRowOf<3>,  PatternRowOf<4>,
        PatternRowOf<5>,  PatternRowOf<6>,  PatternRowOf<7>,  PatternRowOf<8>,  PatternRowOf<9>,
        PatternRowOf<10>, PatternRowOf<11>, PatternRowOf<12>, PatternRowOf<13>, PatternRowOf<14>,
        PatternRowOf<15>, PatternRowOf<16>};
    if (kind < 1 || kind > 16) {
        for (int32_t j = 0; j < n; ++j)
            out[j] = noise[j] * 255.0;
        return;
    }
    kRows[kind](c0, row, n, xSize, ySize, period, noise, out);
}

} // namespace q32
