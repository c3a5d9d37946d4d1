// Lattice gradient noise and its octave sums.  Pure functions over a
// read-only basis: no allocation, no state, safe to share between threads.
#ifndef Q32_NOISE_H
#define Q32_NOISE_H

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
inline double SignedUnit(uint32_t u) { return double(u) * kInv32767 - 1.0; }

struct Gradient {
    double x, y, z;
};

// Gradient and permutation tables of one period.  The generator hands in
// blocks with room for 2 · (count + 1) entries of each table.
struct NoiseBasis {
    Gradient *gradients;
    int32_t *permutation;
    int32_t count;
};

void BuildNoiseBasis(int32_t count, NoiseBasis &basis);
double NoiseWeight(double t);
double LatticeNoise(double x, double y, double z, int32_t d, const NoiseBasis &basis);
double TurbulenceSum(double x, double y, double z, int32_t d, double lo, double hi,
                     const NoiseBasis &basis);
double DiffNoise(double x, double y, double z, int32_t d, double divisor, double offset,
                 double sx, double sy, double sz, const NoiseBasis &basis);
double DiffNoiseSum(double x, double y, double z, int32_t d, double lo, double hi,
                    double divisor, double offset, double sx, double sy, double sz,
                    const NoiseBasis &basis);

} // namespace q32

#endif
