// The noise basis: gradients and permutation drawn from Random16, the
// extended permutation of the direct paths, and the weight of the lattice.
#include "synth/lattice.h"
#include "synth/noise.h"

#include <cmath>

namespace q32 {

int32_t FillNoiseBasis(int32_t count, NoiseBasis &basis) {
    basis.count = count;
    basis.extended = 0;
    if (count < 1 || !basis.gradients || !basis.permutation) {
        basis.count = 0;
        return 0;
    }
    Random16 rng{32768};
    int32_t discarded = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (;;) {
            const double s1 = SignedUnit(rng.Next());
            const double s2 = SignedUnit(rng.Next());
            const double s3 = SignedUnit(rng.Next());
            const double h = ((s3 * s3) + (s2 * s2)) + (s1 * s1);
            if (h == 0.0 || h > 1.0) {
                ++discarded;
                continue;
            }
            const double len = std::sqrt(h);
            basis.gradients[i] = {s1 / len, s2 / len, s3 / len};
            break;
        }
    }
    int32_t *P = basis.permutation;
    for (int32_t i = 0; i < count; ++i)
        P[i] = i;
    if (count >= 2) {
        const double last = double(count - 1);
        for (int32_t j = 0; j < count / 2; ++j) {
            const int32_t pos = count - 1 - 2 * j;
            const double u = double(rng.Next());
            const double at = (u * last) * kInv65534;
            // Below count for counts up to 65534; above that u = 65535 could
            // point one past the end.
            const int32_t idx = at < last ? int32_t(at) : count - 1;
            const int32_t t = P[pos];
            P[pos] = P[idx];
            P[idx] = t;
        }
    }
    return discarded;
}

void BuildNoiseBasis(int32_t count, NoiseBasis &basis) { FillNoiseBasis(count, basis); }

void ExtendNoiseBasis(NoiseBasis &basis) {
    const int32_t count = basis.count;
    int32_t *P = basis.permutation;
    // 2 · count + 2 entries must be indexable as int32_t sums.
    if (count < 1 || count > (INT32_MAX - 2) / 2 || !P || !basis.gradients)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (P[i] < 0 || P[i] >= count)
            return;
    for (int32_t i = count; i < 2 * count + 2; ++i)
        P[i] = P[i % count];
    basis.extended = count;
}

double NoiseWeight(double t) {
    if (!(t < 1.0) || !(t > -1.0))
        return 0.0;
    return lattice::Weight(t);
}

} // namespace q32
