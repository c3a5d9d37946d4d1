// The sixteen background patterns.
#ifndef Q32_PATTERN_H
#define Q32_PATTERN_H

#include <cstdint>

namespace q32 {

// Grey value (0 … 255 scale, not clamped) of pattern kind 1 … 16 at a pixel,
// combined with the texture value noise (1.0 = grey 255).
//
// The tile is xSize · period columns by ySize · period rows (products in 64
// bits, so they never overflow).  A tile dimension below 2 pixels (one pixel,
// or a size or period of 0 or below) takes that tile coordinate as 0, so the
// value stays finite.  A negative col or row is reduced to its non-negative
// residue in the tile.  A kind outside 1 … 16 has no pattern: the result is
// noise · 255.  The sine is the library's own (see sine.h), the same bits on
// every build.
double BackgroundPattern(int32_t kind, int32_t col, int32_t row, int32_t xSize, int32_t ySize,
                         int32_t period, double noise);

// BackgroundPattern of the pixels (c0 + j, row), j < n, with noise[j], into
// out[j] (the same bits); c0 + n − 1 stays within 32 bits.
void BackgroundPatternRow(int32_t kind, int32_t c0, int32_t row, int32_t n, int32_t xSize,
                          int32_t ySize, int32_t period, const double *noise, double *out);

// BackgroundPattern in two steps, for many noise values at a few pixels:
// PatternAt takes the part that depends on the pixel alone, PatternValue
// combines it with the noise.  PatternValue(PatternAt(kind, col, row, …), n)
// has the bits of BackgroundPattern(kind, col, row, …, n).
struct PatternTerms {
    enum Form : int32_t {
        kPlain,   // n · 255 (no pattern)
        kSum,     // (a + n) · b
        kProduct, // (a + n) · (b + n) · 255
        kLevel,   // (n + 1) · a
        kPyramid, // a − ((b + n) · a)
        kGrey,    // a · (1 − n)
        kWave,    // the wave of kind 1 at tile column a
    };
    int32_t form;
    double a, b;
};
PatternTerms PatternAt(int32_t kind, int32_t col, int32_t row, int32_t xSize, int32_t ySize,
                       int32_t period);
// PatternAt of the pixels (c0 + j · step, row), j < n, into out[j]; the
// columns stay within 32 bits.
void PatternAtRow(int32_t kind, int32_t c0, int32_t step, int32_t row, int32_t n, int32_t xSize,
                  int32_t ySize, int32_t period, PatternTerms *out);
double PatternWave(double column, double noise);

// atan(1) and sqrt(2) · 0.5 as the library functions compute them.
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kHalfSqrt2 = 0.7071067811865476;

inline double PatternValue(const PatternTerms &t, double noise) {
    const double X = noise;
    switch (t.form) {
    case PatternTerms::kSum: return (t.a + X) * t.b;
    case PatternTerms::kProduct: return (t.a + X) * (t.b + X) * 255.0;
    case PatternTerms::kLevel: return (X + 1.0) * t.a;
    case PatternTerms::kPyramid: return t.a - ((t.b + X) * t.a);
    case PatternTerms::kGrey: return t.a * (1.0 - X);
    case PatternTerms::kWave: return PatternWave(t.a, X);
    default: return X * 255.0;
    }
}

} // namespace q32

#endif
