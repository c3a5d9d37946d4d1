// The sixteen background patterns.
#ifndef Q32_PATTERN_H
#define Q32_PATTERN_H

#include <cstdint>

namespace q32 {

// Grey value (0 … 255 scale, not clamped) of pattern kind 1 … 16 at a pixel,
// combined with the texture value noise (1.0 = grey 255).
double BackgroundPattern(int32_t kind, int32_t col, int32_t row, int32_t xSize, int32_t ySize,
                         int32_t period, double noise);

} // namespace q32

#endif
