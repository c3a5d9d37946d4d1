// Lattice gradient noise and its octave sums.  Pure functions over a
// read-only basis (synth/basis.h): no allocation, no state, safe to share
// between threads.
#ifndef Q32_NOISE_H
#define Q32_NOISE_H

#include "synth/abi.h"
#include "synth/basis.h"

#include <cstdint>

namespace q32 {

// 2|t|^3 - 3t^2 + 1 inside (-1, 1), else 0 (NaN gives 0).
Q32_SSE_ABI double NoiseWeight(double t);

// Noise at (x, y, z) with period d.  Indices are reduced to non-negative
// residues mod d, which is the lattice's own rule wherever its index sums are
// non-negative (coordinates above -d) and extends it periodically below.
// Defined results for bad input, never an access outside the basis:
//   d < 1 or d > basis.count                          -> 0
//   a NaN or infinite coordinate, or one with |v| >= 2^31 -> 0
// d below basis.count follows the lattice rule with every entry taken mod d.
Q32_SSE_ABI double LatticeNoise(double x, double y, double z, int32_t d, const NoiseBasis &basis);

// Octave sums.  lo and hi are truncated to int32 (saturating; NaN gives 0).
// Coordinates above the period are folded into (0, D] at entry (the exact
// remainder, D for a whole multiple); below 2^53 that is the repeated
// subtraction bit for bit.  With d < 1 nothing is folded and every lattice
// value is 0.
//
// TurbulenceSum: sum over octaves of |noise| / r, minus 0.3; -0.3 when lo > hi.
// Octaves whose weight r has overflowed to infinity add exactly +0 and are not
// evaluated, so any hi costs at most 1024 evaluations.
Q32_SSE_ABI double TurbulenceSum(double x, double y, double z, int32_t d, double lo, double hi,
                                 const NoiseBasis &basis);

// Sum of the six central differences divided by 8·sx, then by divisor when it
// is above 0 (else by 1), plus offset.  sx = 0 gives an infinite or NaN value.
Q32_SSE_ABI double DiffNoise(double x, double y, double z, int32_t d, double divisor, double offset,
                             double sx, double sy, double sz, const NoiseBasis &basis);

// Every octave has weight 1/r and carries the offset; 0 when lo > hi.  Ranges
// longer than kMaxOctaves are cut to their first kMaxOctaves octaves (the
// options dialog allows 100).
constexpr int32_t kMaxOctaves = 1024;
Q32_SSE_ABI double DiffNoiseSum(double x, double y, double z, int32_t d, double lo, double hi,
                                double divisor, double offset, double sx, double sy, double sz,
                                const NoiseBasis &basis);

// A row of points sharing y and z: out[i] is the function's value at
// (xs[i], y, z), bit for bit, for i < n.  Faster than one call per point on an
// extended basis; xs and out may be the same array.
void LatticeNoiseRow(const double *xs, int32_t n, double y, double z, int32_t d,
                     const NoiseBasis &basis, double *out);
void TurbulenceSumRow(const double *xs, int32_t n, double y, double z, int32_t d, double lo,
                      double hi, const NoiseBasis &basis, double *out);
void DiffNoiseSumRow(const double *xs, int32_t n, double y, double z, int32_t d, double lo,
                     double hi, double divisor, double offset, double sx, double sy, double sz,
                     const NoiseBasis &basis, double *out);

} // namespace q32

#endif
