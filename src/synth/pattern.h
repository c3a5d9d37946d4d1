// The sixteen background patterns.
#ifndef Q32_PATTERN_H
#define Q32_PATTERN_H

#include <cstdint>

namespace q32 {

// atan(1) and sqrt(2) · 0.5 as the library functions compute them.
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kHalfSqrt2 = 0.7071067811865476;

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

} // namespace q32

#endif
