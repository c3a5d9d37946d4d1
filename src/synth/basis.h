// The noise basis: the gradient and permutation tables of one period, and
// the texture subsystem's 16-bit generator that draws them.
#ifndef Q32_BASIS_H
#define Q32_BASIS_H

#include <cstdint>

namespace q32 {

// Nearest doubles to 1/32767 and 1/65534, used as factors.
constexpr double kInv32767 = 3.051850947599719e-05;
constexpr double kInv65534 = 1.5259254737998596e-05;

// The texture subsystem's 16-bit generator.
struct Random16 {
    uint16_t state;
    uint16_t Next() {
        state = uint16_t(25713u * state + 13849u);
        return state;
    }
};

// u in 0 … 65535 → u · K − 1 (−1 … about 1).
inline double SignedUnit(uint32_t u) {
    return double(u) * kInv32767 - 1.0;
}

struct Gradient {
    double x, y, z;
};

// The two components of a gradient that the lattice reads.
struct GradientXY {
    double x, y;
};

// Gradient and permutation tables of one period.  The generator hands in
// blocks with room for 2 · (count + 1) entries of each table.
struct NoiseBasis {
    Gradient *gradients;
    int32_t *permutation;
    int32_t count;
    // count once ExtendNoiseBasis has repeated the permutation, else 0.
    int32_t extended;
    // Set by ExtendNoiseBasis, inside the gradient block (whose gradients it
    // replaces): xy[i] holds gradient i, fused[i] gradient permutation[i]
    // for i < 2 · count + 2.
    const GradientXY *xy;
    const GradientXY *fused;
};

// Fills count gradients, then the permutation, from Random16 seeded with
// 32768, and sets basis.count.  Only the first count entries of each table are
// written.  A count below 1 or a null table writes nothing and sets count 0, so
// that every evaluation on the basis gives 0.  Counts above 65534 (where a
// shuffle draw could point one past the end) clamp the swap partner to count-1.
void BuildNoiseBasis(int32_t count, NoiseBasis &basis);
// BuildNoiseBasis, returning the number of discarded gradient candidates.
int32_t FillNoiseBasis(int32_t count, NoiseBasis &basis);

// Repeats the permutation into entries count … 2·count + 1, so that the
// evaluations index it without reducing their sums, turns the gradient block
// into the fused table (the x and y of gradient P[i] at entry i, one load
// per corner) and the x and y of each gradient, and sets basis.extended to
// count.  Needs the generator's blocks (2 · (count + 1) entries of each);
// the z components are gone afterwards.  Leaves the basis as it is
// (extended 0) when it has no entries or when an entry is outside
// 0 … count − 1.  Every evaluation gives the same bits either way; an
// extended basis is only faster.
void ExtendNoiseBasis(NoiseBasis &basis);

// The basis of a seed (seed 0 is FillNoiseBasis's own): count gradients of
// the same construction and a uniform shuffle of the permutation, drawn from
// a 64-bit generator keyed by the seed.  Tables as FillNoiseBasis fills them.
void FillSeededNoiseBasis(int32_t count, uint32_t seed, NoiseBasis &basis);

// 16-bit values of a seed, one per index: the draws of a seeded render,
// independent of each other and of every other seed.
uint16_t SeededDraw(uint32_t seed, uint64_t index);
// u[i] = SeededDraw(seed, index + i) for i < n, the seed's key made once.
void SeededDraws(uint32_t seed, uint64_t index, int32_t n, uint16_t *u);

} // namespace q32

#endif
