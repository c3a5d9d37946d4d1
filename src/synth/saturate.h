// Truncation of a double to int32_t that saturates instead of overflowing.
#ifndef Q32_SATURATE_H
#define Q32_SATURATE_H

#include <cstdint>

namespace q32 {

// trunc(v) held to INT32_MIN … INT32_MAX; NaN gives 0.
inline int32_t TruncSaturated(double v) {
    if (v != v)
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

} // namespace q32

#endif
