// Row evaluations: the noise and its octave sums at a row of points that
// share y and z.
//
// The generator evaluates a row of a tile at a time: y and z are the same for
// every point, so their part of each evaluation (the Plane) is made once per
// row and octave, and the points go through the lanes of the active kernels
// (simd.h), each lane with the operations of the single-point functions in
// their order.  Points outside the direct range take the single-point
// functions.
#include "synth/noise.h"

#include "synth/kernels.h"
#include "synth/lattice.h"
#include "synth/octave.h"
#include "synth/simd.h"

namespace q32 {

#ifdef Q32_LATTICE_SSE2
const simd::Kernels simd::kSse2Kernels = kernels::Set<lanes::Sse2>::Make("sse2");
#else
const simd::Kernels simd::kSse2Kernels = kernels::Set<lanes::Scalar>::Make("scalar");
#endif

namespace {

using lattice::Direct;
using lattice::Extended;
using octave::FirstWeight;
using octave::FoldEntry;

// Points whose octave state is kept at once: the renderer's chunk, so that a
// plane is made once per chunk and octave.
constexpr int32_t kBlock = 256;

} // namespace

void LatticeNoiseRow(const double *xs, int32_t n, double y, double z, int32_t d,
                     const NoiseBasis &basis, double *out) {
    const double dPlus2 = double(d) + 2.0;
    if (!Extended(basis, d) || !Direct(y, dPlus2) || !Direct(z, dPlus2)) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = LatticeNoise(xs[i], y, z, d, basis);
        return;
    }
    simd::Active().latticeRow(basis, xs, n, y, z, d, out);
}

void TurbulenceSumRow(const double *xs, int32_t n, double y, double z, int32_t d, double lo,
                      double hi, const NoiseBasis &basis, double *out) {
    const double D = double(d);
    const double fy = d >= 1 ? FoldEntry(y, D) : y;
    const double fz = d >= 1 ? FoldEntry(z, D) : z;
    if (!Extended(basis, d) || !(fy >= 0.0 && fy <= D && fz >= 0.0 && fz <= D)) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = TurbulenceSum(xs[i], y, z, d, lo, hi, basis);
        return;
    }
    const octave::Range range = octave::MakeRange(lo, hi);
    const double r0 = FirstWeight(range.lo);
    if (range.Empty()) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = 0.0 - 0.3;
        return;
    }
    const int64_t octaves = range.Count();
    const simd::Kernels &k = simd::Active();
    for (int32_t i0 = 0; i0 < n; i0 += kBlock) {
        const int32_t m = n - i0 < kBlock ? n - i0 : kBlock;
        double xo[kBlock], x[kBlock], sum[kBlock];
        bool own[kBlock]; // false: the point takes TurbulenceSum itself
        for (int32_t j = 0; j < m; ++j) {
            xo[j] = xs[i0 + j];
            const double v = FoldEntry(xo[j], D);
            own[j] = v >= 0.0 && v <= D;
            x[j] = own[j] ? v : 0.0;
            sum[j] = 0.0;
        }
        k.turbulenceBlock(basis, x, sum, m, fy, fz, D, octaves, r0);
        for (int32_t j = 0; j < m; ++j)
            out[i0 + j] = own[j] ? sum[j] - 0.3 : TurbulenceSum(xo[j], y, z, d, lo, hi, basis);
    }
}

void DiffNoiseSumRow(const double *xs, int32_t n, double y, double z, int32_t d, double lo,
                     double hi, double divisor, double offset, double sx, double sy, double sz,
                     const NoiseBasis &basis, double *out) {
    const double D = double(d);
    const octave::Range k = octave::MakeRange(lo, hi);
    if (!Extended(basis, d) || k.Empty()) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = DiffNoiseSum(xs[i], y, z, d, lo, hi, divisor, offset, sx, sy, sz, basis);
        return;
    }
    const double r = FirstWeight(k.lo);
    int64_t octaves = k.Count();
    if (octaves > kMaxOctaves)
        octaves = kMaxOctaves;
    const simd::DiffArgs a{.y = FoldEntry(y, D),
                           .z = FoldEntry(z, D),
                           .D = D,
                           .d = d,
                           .octaves = octaves,
                           .r = r,
                           .sx = sx,
                           .sy = sy,
                           .sz = sz,
                           .s8 = sx * 8.0,
                           .e = divisor > 0.0 ? divisor : 1.0,
                           .offset = offset};
    const simd::Kernels &kern = simd::Active();
    for (int32_t i0 = 0; i0 < n; i0 += kBlock) {
        const int32_t m = n - i0 < kBlock ? n - i0 : kBlock;
        double x[kBlock], sum[kBlock];
        for (int32_t j = 0; j < m; ++j) {
            x[j] = FoldEntry(xs[i0 + j], D);
            sum[j] = 0.0;
        }
        kern.diffBlock(basis, x, sum, m, a);
        for (int32_t j = 0; j < m; ++j)
            out[i0 + j] = sum[j];
    }
}

} // namespace q32
