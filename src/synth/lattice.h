// Lattice noise on an extended basis (ExtendNoiseBasis): the evaluation split
// into the part that depends on y and z (a Plane, shared by a row of points)
// and the part that depends on x, with every index sum a direct index.
//
// Each operation below is the one of the general evaluation in noise.cpp, in
// the same order, so that both give the same bits; the only differences are
// how the table indices are reached.
#ifndef Q32_LATTICE_H
#define Q32_LATTICE_H

#include "synth/noise.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define Q32_LATTICE_SSE2 1
#endif

namespace q32 {
namespace lattice {

// A coordinate whose truncation lies in 0 … d + 1 reaches only entries
// below 2 · d + 2 of the extended permutation: -1 < v < d + 2.
inline bool Direct(double v, double dPlus2) { return v > -1.0 && v < dPlus2; }

// 2|t|³ − 3t² + 1 for −1 < t < 1 (NoiseWeight inside its range).
inline double Weight(double t) {
    const double a = std::fabs(t);
    const double a2 = a * a;
    const double a3 = a * a2;
    return ((a3 + a3) - (a2 * 3.0)) + 1.0;
}

// The part of an evaluation that depends on y and z.
struct Plane {
    bool zero;     // a coordinate the general evaluation refuses: value 0
    bool twoLayers; // z is not whole
    uint32_t a[4]; // row entries of rows iy, iy + 1 in layer iz, then in iz + 1
    double fy0, fy1, wy, wz;
};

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

inline double Corners(const int32_t *P, const Gradient *G, uint32_t ix, uint32_t a0, uint32_t a1,
                      double fx0, double fx1, double wx, const Plane &pl) {
    const Gradient &g00 = G[P[ix + a0]];
    const Gradient &g10 = G[P[ix + 1 + a0]];
    const Gradient &g01 = G[P[ix + a1]];
    const Gradient &g11 = G[P[ix + 1 + a1]];
    const double c00 = (pl.fy0 * g00.y) + (fx0 * g00.x);
    const double c10 = (pl.fy0 * g10.y) + (fx1 * g10.x);
    const double c01 = (pl.fy1 * g01.y) + (fx0 * g01.x);
    const double c11 = (pl.fy1 * g11.y) + (fx1 * g11.x);
    const double row0 = c10 + (c00 - c10) * wx;
    const double row1 = c11 + (c01 - c11) * wx;
    return row1 + (row0 - row1) * pl.wy;
}

// Value at x on a plane; x must be Direct and the plane not zero.
inline double Eval(const int32_t *P, const Gradient *G, const Plane &pl, double x) {
    const int32_t ix = int32_t(x);
    const double dx = double(ix);
    const double fx0 = x - dx;
    const double fx1 = x - (dx + 1.0);
    const double wx = Weight(fx0);
    const double l0 = Corners(P, G, uint32_t(ix), pl.a[0], pl.a[1], fx0, fx1, wx, pl);
    if (!pl.twoLayers)
        return l0;
    const double l1 = Corners(P, G, uint32_t(ix), pl.a[2], pl.a[3], fx0, fx1, wx, pl);
    return l1 + (l0 - l1) * pl.wz;
}

#ifdef Q32_LATTICE_SSE2

// Two points of one plane per vector, lane by lane the operations of Eval.
inline __m128d Abs2(__m128d v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }

inline __m128d GatherX(const Gradient *G, const int32_t *P, uint32_t i0, uint32_t i1) {
    return _mm_loadh_pd(_mm_load_sd(&G[P[i0]].x), &G[P[i1]].x);
}
inline __m128d GatherY(const Gradient *G, const int32_t *P, uint32_t i0, uint32_t i1) {
    return _mm_loadh_pd(_mm_load_sd(&G[P[i0]].y), &G[P[i1]].y);
}

inline __m128d Corners2(const int32_t *P, const Gradient *G, uint32_t ix0, uint32_t ix1,
                        uint32_t a0, uint32_t a1, __m128d fx0, __m128d fx1, __m128d wx,
                        __m128d fy0, __m128d fy1, __m128d wy) {
    const __m128d c00 = _mm_add_pd(_mm_mul_pd(fy0, GatherY(G, P, ix0 + a0, ix1 + a0)),
                                   _mm_mul_pd(fx0, GatherX(G, P, ix0 + a0, ix1 + a0)));
    const __m128d c10 = _mm_add_pd(_mm_mul_pd(fy0, GatherY(G, P, ix0 + 1 + a0, ix1 + 1 + a0)),
                                   _mm_mul_pd(fx1, GatherX(G, P, ix0 + 1 + a0, ix1 + 1 + a0)));
    const __m128d c01 = _mm_add_pd(_mm_mul_pd(fy1, GatherY(G, P, ix0 + a1, ix1 + a1)),
                                   _mm_mul_pd(fx0, GatherX(G, P, ix0 + a1, ix1 + a1)));
    const __m128d c11 = _mm_add_pd(_mm_mul_pd(fy1, GatherY(G, P, ix0 + 1 + a1, ix1 + 1 + a1)),
                                   _mm_mul_pd(fx1, GatherX(G, P, ix0 + 1 + a1, ix1 + 1 + a1)));
    const __m128d row0 = _mm_add_pd(c10, _mm_mul_pd(_mm_sub_pd(c00, c10), wx));
    const __m128d row1 = _mm_add_pd(c11, _mm_mul_pd(_mm_sub_pd(c01, c11), wx));
    return _mm_add_pd(row1, _mm_mul_pd(_mm_sub_pd(row0, row1), wy));
}

// Both lanes of x must be Direct and the plane not zero.
inline __m128d Eval2(const int32_t *P, const Gradient *G, const Plane &pl, __m128d x) {
    const __m128i ix = _mm_cvttpd_epi32(x);
    const __m128d dx = _mm_cvtepi32_pd(ix);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d fx0 = _mm_sub_pd(x, dx);
    const __m128d fx1 = _mm_sub_pd(x, _mm_add_pd(dx, one));
    const __m128d a = Abs2(fx0);
    const __m128d a2 = _mm_mul_pd(a, a);
    const __m128d a3 = _mm_mul_pd(a, a2);
    const __m128d wx =
        _mm_add_pd(_mm_sub_pd(_mm_add_pd(a3, a3), _mm_mul_pd(a2, _mm_set1_pd(3.0))), one);
    const uint32_t ix0 = uint32_t(_mm_cvtsi128_si32(ix));
    const uint32_t ix1 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(ix, 4)));
    const __m128d fy0 = _mm_set1_pd(pl.fy0), fy1 = _mm_set1_pd(pl.fy1), wy = _mm_set1_pd(pl.wy);
    const __m128d l0 = Corners2(P, G, ix0, ix1, pl.a[0], pl.a[1], fx0, fx1, wx, fy0, fy1, wy);
    if (!pl.twoLayers)
        return l0;
    const __m128d l1 = Corners2(P, G, ix0, ix1, pl.a[2], pl.a[3], fx0, fx1, wx, fy0, fy1, wy);
    return _mm_add_pd(l1, _mm_mul_pd(_mm_sub_pd(l0, l1), _mm_set1_pd(pl.wz)));
}

// Lanes of v that are Direct, as bits 0 and 1.
inline int Direct2(__m128d v, __m128d dPlus2) {
    return _mm_movemask_pd(
        _mm_and_pd(_mm_cmpgt_pd(v, _mm_set1_pd(-1.0)), _mm_cmplt_pd(v, dPlus2)));
}

#endif

} // namespace lattice
} // namespace q32

#endif
