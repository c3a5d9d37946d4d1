// The lattice evaluation in pieces: the weight, the corner blend, the index
// rules, and the part of an evaluation on an extended basis
// (ExtendNoiseBasis) that depends on y and z (a Plane, shared by a row of
// points), with every index sum a direct index.  kernels.h evaluates the
// part that depends on x.
//
// Every piece forms its products and sums in one order for scalars and for
// vectors alike, so that every path gives the same bits; the paths differ
// only in how they reach the table entries.  The inline pieces have
// internal linkage (see lanes.h).
#ifndef Q32_LATTICE_H
#define Q32_LATTICE_H

#include "synth/abi.h"
#include "synth/absval.h"
#include "synth/basis.h"
#include "synth/sse2.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define Q32_LATTICE_SSE2 1
#endif
#ifdef __AVX2__
#include <immintrin.h>
#endif

// The kernels' pieces are inlined whatever the compiler's estimate: a call
// passes the vectors through memory.
#define Q32_KERNEL Q32_INLINE

namespace q32 {
namespace lattice {

// The general evaluation (LatticeNoise on any basis, any input).
Q32_SSE_ABI double GeneralLattice(double x, double y, double z, int32_t d, const NoiseBasis &b);

namespace {

// The pieces below are templates over double and the vector types, whose
// attributes (may_alias) do not matter for values held in them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

// |v| and c in every lane, for double and each vector type.
template <class V> V Splat(double c);
template <> inline double Splat<double>(double c) {
    return c;
}
inline double Abs(double v) {
    return Fabs(v);
}
#ifdef Q32_LATTICE_SSE2
template <> inline __m128d Splat<__m128d>(double c) {
    return _mm_set1_pd(c);
}
inline __m128d Abs(__m128d v) {
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}
#endif
#ifdef __AVX2__
template <> inline __m256d Splat<__m256d>(double c) {
    return _mm256_set1_pd(c);
}
inline __m256d Abs(__m256d v) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}
#endif

// 2|t|³ − 3t² + 1 for −1 < t < 1 (NoiseWeight inside its range), lane by
// lane for a vector.
template <class V> Q32_KERNEL V Weight(V t) {
    const V a = Abs(t);
    const V a2 = a * a;
    const V a3 = a * a2;
    return ((a3 + a3) - (a2 * Splat<V>(3.0))) + Splat<V>(1.0);
}

// One blend: far + (near − far) · w.
template <class V> Q32_KERNEL V Blend(V nearValue, V farValue, V w) {
    return farValue + (nearValue - farValue) * w;
}

// The x and y components of the four corner gradients of a layer, in the
// order (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1).
template <class V> struct Corners { V x[4], y[4]; };

// A corner's contribution: (fy · g.y) + (fx · g.x).
template <class V> Q32_KERNEL V Contribution(V fx, V fy, V gx, V gy) {
    return (fy * gy) + (fx * gx);
}

// One row of a layer: the contributions of its corners (ix, row) and
// (ix + 1, row), blended along x.
template <class V> Q32_KERNEL V RowValue(V gx0, V gy0, V gx1, V gy1, V fx0, V fx1, V fy, V wx) {
    return Blend(Contribution(fx0, fy, gx0, gy0), Contribution(fx1, fy, gx1, gy1), wx);
}

// The value of a layer from its corners: two row blends along x, then one
// along y.
template <class V>
Q32_KERNEL V CornerBlend(const Corners<V> &g, V fx0, V fx1, V fy0, V fy1, V wx, V wy) {
    const V row0 = RowValue(g.x[0], g.y[0], g.x[1], g.y[1], fx0, fx1, fy0, wx);
    const V row1 = RowValue(g.x[2], g.y[2], g.x[3], g.y[3], fx0, fx1, fy1, wx);
    return Blend(row0, row1, wy);
}

// trunc(v) when it is an int32_t; false for NaN, infinities and |v| ≥ 2^31.
inline bool TruncIndex(double v, int32_t &out) {
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;
    out = int32_t(v);
    return true;
}

// i mod d, non-negative.
inline uint32_t Residue(int32_t i, uint32_t d) {
    if (uint32_t(i) < d)
        return uint32_t(i);
    const int32_t r = i % int32_t(d);
    return uint32_t(r < 0 ? r + int32_t(d) : r);
}

// ---- Extended basis -------------------------------------------------------

// A coordinate whose truncation lies in 0 … d + 1 reaches only entries
// below 2 · d + 2 of the extended permutation: -1 < v < d + 2.
inline bool Direct(double v, double dPlus2) {
    return v > -1.0 && v < dPlus2;
}

// The part of an evaluation that depends on y and z.
struct Plane {
    bool zero;      // a coordinate the general evaluation refuses: value 0
    bool twoLayers; // z is not whole
    uint32_t a[4];  // row entries of rows iy, iy + 1 in layer iz, then in iz + 1
    double fy0, fy1, wy, wz;
};

// The plane of integer parts iy, iz (residues ry, rz below 2d + 2 as
// indices into the extended permutation P).
inline void FillPlane(const int32_t *P, double y, double z, int32_t iy, int32_t iz, uint32_t ry,
                      uint32_t rz, Plane &pl) {
    pl.zero = false;
    const double dy = double(iy);
    pl.fy0 = y - dy;
    pl.fy1 = y - (dy + 1.0);
    pl.wy = Weight(pl.fy0);
    const double fz = z - double(iz);
    pl.twoLayers = fz != 0.0;
    const uint32_t p0 = uint32_t(P[rz]);
    pl.a[0] = uint32_t(P[ry + p0]);
    pl.a[1] = uint32_t(P[ry + 1 + p0]);
    if (pl.twoLayers) {
        const uint32_t p1 = uint32_t(P[rz + 1]);
        pl.a[2] = uint32_t(P[ry + p1]);
        pl.a[3] = uint32_t(P[ry + 1 + p1]);
        pl.wz = Weight(fz);
    } else {
        pl.a[2] = pl.a[3] = 0;
        pl.wz = 0.0;
    }
}

// P: the extended permutation of a basis of count d.
inline void MakePlane(const int32_t *P, uint32_t d, double y, double z, Plane &pl) {
    int32_t iy, iz;
    if (!TruncIndex(y, iy) || !TruncIndex(z, iz)) {
        pl.zero = true;
        pl.twoLayers = false;
        pl.a[0] = pl.a[1] = pl.a[2] = pl.a[3] = 0;
        pl.fy0 = pl.fy1 = pl.wy = pl.wz = 0.0;
        return;
    }
    // Residues below d keep every sum below 2d + 2; for the common case the
    // coordinates are already there.
    const double dPlus2 = double(d) + 2.0;
    const uint32_t ry = Direct(y, dPlus2) ? uint32_t(iy) : Residue(iy, d);
    const uint32_t rz = Direct(z, dPlus2) ? uint32_t(iz) : Residue(iz, d);
    FillPlane(P, y, z, iy, iz, ry, rz, pl);
}

// MakePlane for y and z that are Direct.
inline void MakeDirectPlane(const int32_t *P, double y, double z, Plane &pl) {
    const int32_t iy = int32_t(y), iz = int32_t(z);
    FillPlane(P, y, z, iy, iz, uint32_t(iy), uint32_t(iz), pl);
}

// True when the basis is extended for the period d.
inline bool Extended(const NoiseBasis &b, int32_t d) {
    return d >= 1 && b.extended == d;
}

// The five planes of a difference-noise point (y, z), its y steps ± sy and
// its z steps ± sz.
struct DiffPlanes {
    Plane p0, pym, pyp, pzm, pzp;
    double y, z, ym, yp, zm, zp;
    bool zero; // one of the planes is zero
};

inline void MakeDiffPlanes(const int32_t *P, uint32_t d, double y, double z, double sy, double sz,
                           DiffPlanes &dp) {
    dp.y = y;
    dp.z = z;
    dp.ym = y - sy;
    dp.yp = y + sy;
    dp.zm = z - sz;
    dp.zp = z + sz;
    MakePlane(P, d, y, z, dp.p0);
    MakePlane(P, d, dp.ym, z, dp.pym);
    MakePlane(P, d, dp.yp, z, dp.pyp);
    MakePlane(P, d, y, dp.zm, dp.pzm);
    MakePlane(P, d, y, dp.zp, dp.pzp);
    dp.zero = dp.p0.zero || dp.pym.zero || dp.pyp.zero || dp.pzm.zero || dp.pzp.zero;
}

// DiffNoise from the total: divided by s8 = 8 · sx, then by e, plus offset.
template <class V> inline V DiffValue(V total, V s8, V e, V offset) {
    return ((total / s8) / e) + offset;
}

#pragma GCC diagnostic pop

} // namespace
} // namespace lattice
} // namespace q32

#endif
