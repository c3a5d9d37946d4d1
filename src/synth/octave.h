// What the octave sums share: the period fold at entry, the octave step, the
// first weight and the octave count.
#ifndef Q32_OCTAVE_H
#define Q32_OCTAVE_H

#include "synth/saturate.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace q32 {
namespace octave {

// A coordinate above the period is brought into (0, D]: while v > D, v -= D.
// Below 2^53 each subtraction is exact, so the loop equals the exact remainder
// (D where the remainder is 0); larger values take that remainder too, where
// the loop would round or never end.  NaN and -inf pass, +inf becomes NaN.
inline double FoldEntry(double v, double D) {
    if (!(v > D))
        return v;
    const double once = v - D;
    if (once <= D)
        return once;
    const double r = std::fmod(v, D);
    return r == 0.0 ? D : r;
}

// The entry fold of the octave sums, for a period of at least 1.
inline void FoldPoint(double &x, double &y, double &z, int32_t d) {
    if (d < 1)
        return;
    const double D = double(d);
    x = FoldEntry(x, D);
    y = FoldEntry(y, D);
    z = FoldEntry(z, D);
}

// Doubling, then one subtraction of D where the result is above D.
inline double Step(double v, double D) {
    v = v + v;
    if (v > D)
        v = v - D;
    return v;
}

// 2^(klo-1) for klo ≥ 2, else 1; stops doubling once it is infinite.
inline double FirstWeight(int32_t klo) {
    double r = 1.0;
    for (int32_t i = 1; i < klo && r <= DBL_MAX; ++i)
        r = r + r;
    return r;
}

// The octave range lo … hi of a sum, truncated and saturated.
struct Range {
    int32_t lo, hi;
    bool Empty() const { return lo > hi; }
    int64_t Count() const { return int64_t(hi) - lo + 1; }
};
inline Range MakeRange(double lo, double hi) {
    return {TruncSaturated(lo), TruncSaturated(hi)};
}

} // namespace octave
} // namespace q32

#endif
