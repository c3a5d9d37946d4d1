// The lattice evaluation in pieces: the weight, the corner blend, the index
// rules, and the split of an evaluation on an extended basis
// (ExtendNoiseBasis) into the part that depends on y and z (a Plane, shared
// by a row of points) and the part that depends on x, with every index sum a
// direct index.  The SSE2 forms of the same pieces follow.
//
// Every piece forms its products and sums in one order for scalars and for
// vectors alike, so that every path gives the same bits; the paths differ
// only in how they reach the table entries.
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

// The pieces below are templates over double and the vector types, whose
// attributes (may_alias) do not matter for values held in them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

// |v| and c in every lane, for double and each vector type.
template <class V> V Splat(double c);
template <> inline double Splat<double>(double c) { return c; }
inline double Abs(double v) { return std::fabs(v); }
#ifdef Q32_LATTICE_SSE2
template <> inline __m128d Splat<__m128d>(double c) { return _mm_set1_pd(c); }
inline __m128d Abs(__m128d v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
#endif

// 2|t|³ − 3t² + 1 for −1 < t < 1 (NoiseWeight inside its range), lane by
// lane for a vector.
template <class V> inline V Weight(V t) {
    const V a = Abs(t);
    const V a2 = a * a;
    const V a3 = a * a2;
    return ((a3 + a3) - (a2 * Splat<V>(3.0))) + Splat<V>(1.0);
}

// One blend: far + (near − far) · w.
template <class V> inline V Blend(V nearValue, V farValue, V w) {
    return farValue + (nearValue - farValue) * w;
}

// The x and y components of the four corner gradients of a layer, in the
// order (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1).
template <class V> struct Corners {
    V x[4], y[4];
};

// A corner's contribution: (fy · g.y) + (fx · g.x).
template <class V> inline V Contribution(V fx, V fy, V gx, V gy) { return (fy * gy) + (fx * gx); }

// The value of a layer from its corners: two row blends along x, then one
// along y.
template <class V>
inline V CornerBlend(const Corners<V> &g, V fx0, V fx1, V fy0, V fy1, V wx, V wy) {
    const V c00 = Contribution(fx0, fy0, g.x[0], g.y[0]);
    const V c10 = Contribution(fx1, fy0, g.x[1], g.y[1]);
    const V c01 = Contribution(fx0, fy1, g.x[2], g.y[2]);
    const V c11 = Contribution(fx1, fy1, g.x[3], g.y[3]);
    return Blend(Blend(c00, c10, wx), Blend(c01, c11, wx), wy);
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
inline bool Direct(double v, double dPlus2) { return v > -1.0 && v < dPlus2; }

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

// The layer of a direct point x (index ix) whose row entries are a0, a1.
inline double DirectLayer(const int32_t *P, const Gradient *G, uint32_t ix, uint32_t a0,
                          uint32_t a1, double fx0, double fx1, double fy0, double fy1, double wx,
                          double wy) {
    const Gradient *g[4] = {&G[P[ix + a0]], &G[P[ix + 1 + a0]], &G[P[ix + a1]],
                            &G[P[ix + 1 + a1]]};
    Corners<double> c;
    for (int k = 0; k < 4; ++k) {
        c.x[k] = g[k]->x;
        c.y[k] = g[k]->y;
    }
    return CornerBlend(c, fx0, fx1, fy0, fy1, wx, wy);
}

// Value at x on a plane; x must be Direct and the plane not zero.
inline double Eval(const int32_t *P, const Gradient *G, const Plane &pl, double x) {
    const int32_t ix = int32_t(x);
    const double dx = double(ix);
    const double fx0 = x - dx;
    const double fx1 = x - (dx + 1.0);
    const double wx = Weight(fx0);
    const uint32_t ux = uint32_t(ix);
    const double l0 = DirectLayer(P, G, ux, pl.a[0], pl.a[1], fx0, fx1, pl.fy0, pl.fy1, wx, pl.wy);
    if (!pl.twoLayers)
        return l0;
    const double l1 = DirectLayer(P, G, ux, pl.a[2], pl.a[3], fx0, fx1, pl.fy0, pl.fy1, wx, pl.wy);
    return Blend(l0, l1, pl.wz);
}

// The general evaluation (LatticeNoise on any basis, any input).
double GeneralLattice(double x, double y, double z, int32_t d, const NoiseBasis &b);

// True when the basis is extended for the period d.
inline bool Extended(const NoiseBasis &b, int32_t d) { return d >= 1 && b.extended == d; }

// A point on a plane: the plane's y and z, x given.  Outside the direct range
// (or for a plane of refused coordinates) the general evaluation answers.
inline double PlanePoint(const NoiseBasis &b, int32_t d, const Plane &pl, double x, double y,
                         double z, double dPlus2) {
    if (pl.zero)
        return 0.0;
    if (Direct(x, dPlus2))
        return Eval(b.permutation, b.gradients, pl, x);
    return GeneralLattice(x, y, z, d, b);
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

// The sum of the six central differences at x: the value below the point
// minus the value above it along each axis, y and z added first.
inline double DiffTotal(const NoiseBasis &b, int32_t d, const DiffPlanes &dp, double x, double sx,
                        double dPlus2) {
    const double xm = PlanePoint(b, d, dp.p0, x - sx, dp.y, dp.z, dPlus2);
    const double xp = PlanePoint(b, d, dp.p0, x + sx, dp.y, dp.z, dPlus2);
    const double ym = PlanePoint(b, d, dp.pym, x, dp.ym, dp.z, dPlus2);
    const double yp = PlanePoint(b, d, dp.pyp, x, dp.yp, dp.z, dPlus2);
    const double zm = PlanePoint(b, d, dp.pzm, x, dp.y, dp.zm, dPlus2);
    const double zp = PlanePoint(b, d, dp.pzp, x, dp.y, dp.zp, dPlus2);
    return (xm - xp) + ((ym - yp) + (zm - zp));
}

// DiffNoise from the total: divided by s8 = 8 · sx, then by e, plus offset.
template <class V> inline V DiffValue(V total, V s8, V e, V offset) {
    return ((total / s8) / e) + offset;
}

#ifdef Q32_LATTICE_SSE2

// ---- SSE2: two points per vector -------------------------------------------

// octave::Step (v + v, then − D once where above D) in both lanes, without a
// branch.
inline __m128d Step2(__m128d v, __m128d D) {
    v = _mm_add_pd(v, v);
    return _mm_sub_pd(v, _mm_and_pd(_mm_cmpgt_pd(v, D), D));
}

inline __m128d Lo2(__m128d v) { return _mm_unpacklo_pd(v, v); }
inline __m128d Hi2(__m128d v) { return _mm_unpackhi_pd(v, v); }

// *lo in lane 0, *hi in lane 1.
inline __m128d Pair2(const double *lo, const double *hi) {
    return _mm_loadh_pd(_mm_load_sd(lo), hi);
}

// Lanes 0 and 1 of the int32_t lanes of v.
inline size_t Lane0(__m128i v) { return uint32_t(_mm_cvtsi128_si32(v)); }
inline size_t Lane1(__m128i v) { return uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1))); }

// The corners of two layers, lane 0 from a and lane 1 from b: entries
// a[k] and b[k] of the extended permutation name the gradients.
inline Corners<__m128d> Corners2(const Gradient *G, const int32_t *const (&a)[4],
                                 const int32_t *const (&b)[4]) {
    Corners<__m128d> c;
    for (int k = 0; k < 4; ++k) {
        const Gradient &ga = G[*a[k]], &gb = G[*b[k]];
        c.x[k] = Pair2(&ga.x, &gb.x);
        c.y[k] = Pair2(&ga.y, &gb.y);
    }
    return c;
}

// The layer of two direct points (x indices ix0, ix1) with the row entries
// a0, a1 shared by both.
inline __m128d DirectLayer2(const int32_t *P, const Gradient *G, uint32_t ix0, uint32_t ix1,
                            uint32_t a0, uint32_t a1, __m128d fx0, __m128d fx1, __m128d fy0,
                            __m128d fy1, __m128d wx, __m128d wy) {
    const int32_t *const s[4] = {P + ix0 + a0, P + ix0 + 1 + a0, P + ix0 + a1, P + ix0 + 1 + a1};
    const int32_t *const t[4] = {P + ix1 + a0, P + ix1 + 1 + a0, P + ix1 + a1, P + ix1 + 1 + a1};
    return CornerBlend(Corners2(G, s, t), fx0, fx1, fy0, fy1, wx, wy);
}

// Eval for two points of one plane; both lanes of x must be Direct and the
// plane not zero.
inline __m128d Eval2(const int32_t *P, const Gradient *G, const Plane &pl, __m128d x) {
    const __m128i ix = _mm_cvttpd_epi32(x);
    const __m128d dx = _mm_cvtepi32_pd(ix);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d fx0 = _mm_sub_pd(x, dx);
    const __m128d fx1 = _mm_sub_pd(x, _mm_add_pd(dx, one));
    const __m128d wx = Weight(fx0);
    const uint32_t ix0 = uint32_t(Lane0(ix)), ix1 = uint32_t(Lane1(ix));
    const __m128d fy0 = _mm_set1_pd(pl.fy0), fy1 = _mm_set1_pd(pl.fy1), wy = _mm_set1_pd(pl.wy);
    const __m128d l0 = DirectLayer2(P, G, ix0, ix1, pl.a[0], pl.a[1], fx0, fx1, fy0, fy1, wx, wy);
    if (!pl.twoLayers)
        return l0;
    const __m128d l1 = DirectLayer2(P, G, ix0, ix1, pl.a[2], pl.a[3], fx0, fx1, fy0, fy1, wx, wy);
    return Blend(l0, l1, _mm_set1_pd(pl.wz));
}

// Lanes of v that are Direct, as bits 0 and 1.
inline int Direct2(__m128d v, __m128d dPlus2) {
    return _mm_movemask_pd(
        _mm_and_pd(_mm_cmpgt_pd(v, _mm_set1_pd(-1.0)), _mm_cmplt_pd(v, dPlus2)));
}

#endif

#pragma GCC diagnostic pop

} // namespace lattice
} // namespace q32

#endif
