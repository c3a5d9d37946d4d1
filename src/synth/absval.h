// |v| in the SSE registers on every build.
#ifndef Q32_ABSVAL_H
#define Q32_ABSVAL_H

#include <cmath>

namespace q32 {
namespace {

// mingw's <cmath> takes fabs through the x87 stack on i686 (a store, a load
// and a store again per call); the builtin clears the sign bit in place.
// Internal linkage, like the kernels' pieces (see lanes.h).
inline double Fabs(double v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_fabs(v);
#else
    return std::fabs(v);
#endif
}

} // namespace
} // namespace q32

#endif
