// The noise basis: gradients and permutation drawn from Random16 or from a
// seed, and the extended permutation of the direct paths.
#include "synth/basis.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace q32 {

namespace {

// Sets up an empty basis of count entries; false (count 0) when it cannot
// hold any.
bool StartBasis(int32_t count, NoiseBasis &basis) {
    basis.count = count;
    basis.extended = 0;
    basis.xy = basis.fused = nullptr;
    if (count < 1 || !basis.gradients || !basis.permutation) {
        basis.count = 0;
        return false;
    }
    return true;
}

// Unit gradients from three signed unit values of 16-bit draws each, a
// candidate outside the unit ball (or at its centre) discarded.  Returns
// the number discarded.
template <class Draw> int32_t FillGradients(int32_t count, Gradient *gradients, Draw next) {
    int32_t discarded = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (;;) {
            const double s1 = SignedUnit(next());
            const double s2 = SignedUnit(next());
            const double s3 = SignedUnit(next());
            const double h = ((s3 * s3) + (s2 * s2)) + (s1 * s1);
            if (h == 0.0 || h > 1.0) {
                ++discarded;
                continue;
            }
            const double len = std::sqrt(h);
            gradients[i] = {s1 / len, s2 / len, s3 / len};
            break;
        }
    }
    return discarded;
}

// The finaliser of a 64-bit mix: every input bit reaches every output bit.
uint64_t Mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15u;

// A seed's own stream: a counter stepped by the golden ratio, mixed.
struct SeedStream {
    uint64_t state;
    explicit SeedStream(uint32_t seed, uint64_t domain)
        : state(Mix64(uint64_t(seed) * kGolden ^ domain)) {}
    uint64_t Next() { return Mix64(state += kGolden); }
};

constexpr uint64_t kBasisDomain = 0x62617369732D3031u; // the basis' stream
constexpr uint64_t kDrawDomain = 0x64726177732D3031u;  // the emboss draws

} // namespace

uint16_t SeededDraw(uint32_t seed, uint64_t index) {
    uint16_t u;
    SeededDraws(seed, index, 1, &u);
    return u;
}

void SeededDraws(uint32_t seed, uint64_t index, int32_t n, uint16_t *u) {
    const uint64_t key = Mix64(uint64_t(seed) * kGolden ^ kDrawDomain);
    for (int32_t i = 0; i < n; ++i)
        u[i] = uint16_t(Mix64(key + (index + uint64_t(i) + 1) * kGolden) >> 48);
}

void FillSeededNoiseBasis(int32_t count, uint32_t seed, NoiseBasis &basis) {
    if (seed == 0) {
        FillNoiseBasis(count, basis);
        return;
    }
    if (!StartBasis(count, basis))
        return;
    SeedStream stream(seed, kBasisDomain);
    FillGradients(count, basis.gradients, [&] { return uint32_t(stream.Next() >> 48); });
    int32_t *P = basis.permutation;
    for (int32_t i = 0; i < count; ++i)
        P[i] = i;
    for (int32_t i = count - 1; i > 0; --i) {
        const int32_t j = int32_t(stream.Next() % uint64_t(i + 1));
        const int32_t t = P[i];
        P[i] = P[j];
        P[j] = t;
    }
}

int32_t FillNoiseBasis(int32_t count, NoiseBasis &basis) {
    if (!StartBasis(count, basis))
        return 0;
    Random16 rng{32768};
    const int32_t discarded = FillGradients(count, basis.gradients, [&] { return rng.Next(); });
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

void BuildNoiseBasis(int32_t count, NoiseBasis &basis) {
    FillNoiseBasis(count, basis);
}

void ExtendNoiseBasis(NoiseBasis &basis) {
    const int32_t count = basis.count;
    int32_t *P = basis.permutation;
    // 2 · count + 2 entries must be indexable as int32_t sums.
    if (count < 1 || count > (INT32_MAX - 2) / 2 || !P || !basis.gradients)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (P[i] < 0 || P[i] >= count)
            return;
    const size_t entries = 2 * size_t(count) + 2;
    for (size_t i = size_t(count); i < entries; ++i)
        P[i] = P[i % size_t(count)];
    // The gradient block holds 48 · (count + 1) bytes, the gradients the
    // first 24 · count.  The fused table (16 · entries bytes) goes to its
    // first 16-byte boundary, the x and y of every gradient (16 · count)
    // after it: 48 · count + 40 bytes at most.  The pairs are written first,
    // past the gradients; the fused table then overwrites only gradients
    // already copied.
    unsigned char *block = reinterpret_cast<unsigned char *>(basis.gradients);
    const size_t skew = (16 - reinterpret_cast<uintptr_t>(block) % 16) % 16;
    GradientXY *fused = reinterpret_cast<GradientXY *>(block + skew);
    GradientXY *xy = fused + entries;
    for (int32_t i = 0; i < count; ++i) {
        const GradientXY g = {basis.gradients[i].x, basis.gradients[i].y};
        std::memcpy(xy + i, &g, sizeof g);
    }
    for (size_t i = 0; i < entries; ++i)
        std::memcpy(fused + i, xy + P[i], sizeof *fused);
    basis.xy = xy;
    basis.fused = fused;
    basis.extended = count;
}

} // namespace q32
