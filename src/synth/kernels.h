// The noise kernels on an extended basis, written once over the lane types
// of lanes.h: a row of points on one plane (LatticeNoiseRow), a block of
// points through the octaves of a turbulence or a difference-noise sum, and
// the octaves of one turbulence point in the lanes.  Each lane takes the
// operations of the general evaluation in its order; only the way to the
// table entries differs (one fused-table load per corner).
//
// rows.cpp instantiates them for SSE2, rows_avx2.cpp for AVX2; simd.h
// chooses between them.  Internal linkage throughout (see lanes.h).
#ifndef Q32_KERNELS_H
#define Q32_KERNELS_H

#include "synth/lanes.h"
#include "synth/lattice.h"
#include "synth/octave.h"
#include "synth/simd.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace q32 {
namespace kernels {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

using lattice::Blend;
using lattice::Plane;
using lattice::Splat;

// Everything of an evaluation that depends on x.
template <class L> struct XPart {
    typename L::Ints ix;
    typename L::V fx0, fx1, wx;
};

template <class L> Q32_KERNEL XPart<L> MakeX(typename L::V x) {
    using V = typename L::V;
    XPart<L> p;
    const V dx = L::Trunc(x, p.ix);
    p.fx0 = x - dx;
    p.fx1 = x - (dx + Splat<V>(1.0));
    p.wx = lattice::Weight(p.fx0);
    return p;
}

// One layer: the corners of rows r0 (lane k: entries r0_k = ix_k + a0 and
// the next) and r1, blended: CornerBlend a row at a time, so that few
// vectors are live at once (eight registers on i686).
template <class L>
Q32_KERNEL typename L::V Layer(const GradientXY *F, const typename L::Ints &r0,
                               const typename L::Ints &r1, const XPart<L> &x, typename L::V fy0,
                               typename L::V fy1, typename L::V wy) {
    using V = typename L::V;
    V gx0, gy0, gx1, gy1;
    L::Pairs(F, r0, gx0, gy0, gx1, gy1);
    const V row0 = lattice::RowValue(gx0, gy0, gx1, gy1, x.fx0, x.fx1, fy0, x.wx);
    L::Pairs(F, r1, gx0, gy0, gx1, gy1);
    const V row1 = lattice::RowValue(gx0, gy0, gx1, gy1, x.fx0, x.fx1, fy1, x.wx);
    return Blend(row0, row1, wy);
}

// Row indices ix_k + a of every lane.
template <class L> Q32_KERNEL typename L::Ints Rows(const typename L::Ints &ix, uint32_t a) {
    typename L::Ints r;
    for (int k = 0; k < L::N; ++k)
        r.i[k] = ix.i[k] + a;
    return r;
}

// The value at the lanes' x on a plane; every lane Direct, the plane not zero.
template <class L>
Q32_KERNEL typename L::V EvalAt(const GradientXY *F, const Plane &pl, const XPart<L> &x) {
    using V = typename L::V;
    const V fy0 = Splat<V>(pl.fy0), fy1 = Splat<V>(pl.fy1), wy = Splat<V>(pl.wy);
    const V l0 = Layer<L>(F, Rows<L>(x.ix, pl.a[0]), Rows<L>(x.ix, pl.a[1]), x, fy0, fy1, wy);
    if (!pl.twoLayers)
        return l0;
    const V l1 = Layer<L>(F, Rows<L>(x.ix, pl.a[2]), Rows<L>(x.ix, pl.a[3]), x, fy0, fy1, wy);
    return Blend(l0, l1, Splat<V>(pl.wz));
}

template <class L>
Q32_KERNEL typename L::V Eval(const GradientXY *F, const Plane &pl, typename L::V x) {
    return EvalAt<L>(F, pl, MakeX<L>(x));
}

// A point on a plane: the plane's y and z, x given.  Outside the direct range
// (or for a plane of refused coordinates) the general evaluation answers.
inline double PlanePoint(const NoiseBasis &b, int32_t d, const Plane &pl, double x, double y,
                         double z, double dPlus2) {
    if (pl.zero)
        return 0.0;
    if (lattice::Direct(x, dPlus2))
        return Eval<lanes::Scalar>(b.fused, pl, x);
    return lattice::GeneralLattice(x, y, z, d, b);
}

// The sum of the six central differences at x: the value below the point
// minus the value above it along each axis, y and z added first.
inline double DiffTotal(const NoiseBasis &b, int32_t d, const lattice::DiffPlanes &dp, double x,
                        double sx, double dPlus2) {
    const double xm = PlanePoint(b, d, dp.p0, x - sx, dp.y, dp.z, dPlus2);
    const double xp = PlanePoint(b, d, dp.p0, x + sx, dp.y, dp.z, dPlus2);
    const double ym = PlanePoint(b, d, dp.pym, x, dp.ym, dp.z, dPlus2);
    const double yp = PlanePoint(b, d, dp.pyp, x, dp.yp, dp.z, dPlus2);
    const double zm = PlanePoint(b, d, dp.pzm, x, dp.y, dp.zm, dPlus2);
    const double zp = PlanePoint(b, d, dp.pzp, x, dp.y, dp.zp, dPlus2);
    return (xm - xp) + ((ym - yp) + (zm - zp));
}

template <class L> struct Set {
    using V = typename L::V;
    static constexpr int N = L::N;
    static constexpr int32_t kSplit = 256; // points of one pass of TurbulenceBlock

    // y and z Direct, the basis extended for d.
    static void LatticeRow(const NoiseBasis &b, const double *xs, int32_t n, double y, double z,
                           int32_t d, double *out) {
        const double dPlus2 = double(d) + 2.0;
        Plane pl;
        lattice::MakePlane(b.permutation, uint32_t(d), y, z, pl);
        const V dp2 = Splat<V>(dPlus2);
        int32_t i = 0;
        for (; i + N <= n; i += N) {
            const V x = L::Load(xs + i);
            if (L::AllDirect(x, dp2)) {
                L::Store(out + i, Eval<L>(b.fused, pl, x));
            } else {
                for (int k = 0; k < N; ++k)
                    out[i + k] = PlanePoint(b, d, pl, xs[i + k], y, z, dPlus2);
            }
        }
        for (; i < n; ++i)
            out[i] = PlanePoint(b, d, pl, xs[i], y, z, dPlus2);
    }

    // sum[j] += the octaves of point x[j], all of x, y and z in 0 … D.
    static void TurbulenceBlock(const NoiseBasis &b, double *x, double *sum, int32_t m, double y,
                                double z, double D, int64_t octaves, double r) {
        const int32_t *P = b.permutation;
        const GradientXY *F = b.fused;
        const V vD = Splat<V>(D);
        struct {
            double fx0[kSplit], fx1[kSplit], wx[kSplit];
            uint32_t ix[kSplit];
        } split;
        // r is a power of two: dividing by it and multiplying by its exact
        // reciprocal round the same quotient.
        double inv = 1.0 / r;
        for (int64_t o = octaves; o > 0 && r <= DBL_MAX; --o) {
            Plane pl;
            lattice::MakeDirectPlane(P, y, z, pl);
            const V vinv = Splat<V>(inv);
            int32_t j = 0;
            // Two passes over up to kSplit points: their x parts into arrays,
            // then the layers, which take those operands from memory.  One
            // pass holds too many vectors at once (with eight registers on
            // i686 it spills them, and its table indices go through the
            // stack); two shorter chains also overlap better.
            for (int32_t j0 = 0; j0 + N <= m; j0 = j) {
                const int32_t end = j0 + (m - j0 < kSplit ? m - j0 : kSplit);
                for (j = j0; j + N <= end; j += N) {
                    const V xv = L::Load(x + j);
                    typename L::Ints ix;
                    const V dx = L::Trunc(xv, ix);
                    for (int k = 0; k < N; ++k)
                        split.ix[j - j0 + k] = ix.i[k];
                    const V f0 = xv - dx;
                    L::Store(split.fx0 + (j - j0), f0);
                    L::Store(split.fx1 + (j - j0), xv - (dx + Splat<V>(1.0)));
                    L::Store(split.wx + (j - j0), lattice::Weight(f0));
                    L::Store(x + j, L::Step(xv, vD));
                }
                for (int32_t i = j0; i < j; i += N) {
                    XPart<L> px;
                    for (int k = 0; k < N; ++k)
                        px.ix.i[k] = split.ix[i - j0 + k];
                    px.fx0 = L::Load(split.fx0 + (i - j0));
                    px.fx1 = L::Load(split.fx1 + (i - j0));
                    px.wx = L::Load(split.wx + (i - j0));
                    const V v = lattice::Abs(EvalAt<L>(F, pl, px));
                    L::Store(sum + i, (v * vinv) + L::Load(sum + i));
                }
            }
            for (; j < m; ++j) {
                const double v = Fabs(Eval<lanes::Scalar>(F, pl, x[j]));
                sum[j] = (v * inv) + sum[j];
                x[j] = octave::Step(x[j], D);
            }
            r = r + r;
            inv = inv * 0.5;
            y = octave::Step(y, D);
            z = octave::Step(z, D);
        }
    }

    // sum[j] += the difference-noise octaves of point x[j] (folded).
    static void DiffBlock(const NoiseBasis &b, double *x, double *sum, int32_t m,
                          const simd::DiffArgs &a) {
        const int32_t *P = b.permutation;
        const GradientXY *F = b.fused;
        const double dPlus2 = a.D + 2.0;
        const V vsx = Splat<V>(a.sx), vs8 = Splat<V>(a.s8), ve = Splat<V>(a.e);
        // r is a power of two (see TurbulenceBlock): its reciprocal, exact.
        const double inv = 1.0 / a.r;
        const V voff = Splat<V>(a.offset), vinv = Splat<V>(inv), dp2 = Splat<V>(dPlus2);
        const V vD = Splat<V>(a.D);
        double y = a.y, z = a.z;
        for (int64_t o = a.octaves; o > 0; --o) {
            lattice::DiffPlanes dp;
            lattice::MakeDiffPlanes(P, uint32_t(a.d), y, z, a.sy, a.sz, dp);
            // One point as DiffNoise evaluates it.
            const auto one = [&](int32_t j) {
                const double total = DiffTotal(b, a.d, dp, x[j], a.sx, dPlus2);
                const double v = lattice::DiffValue(total, a.s8, a.e, a.offset);
                sum[j] = (v * inv) + sum[j];
                x[j] = octave::Step(x[j], a.D);
            };
            int32_t j = 0;
            if (!dp.zero) {
                for (; j + N <= m; j += N) {
                    const V xv = L::Load(x + j);
                    const V xl = xv - vsx, xh = xv + vsx;
                    if (!(L::AllDirect(xl, dp2) && L::AllDirect(xh, dp2) &&
                          L::AllDirect(xv, dp2))) {
                        for (int k = 0; k < N; ++k)
                            one(j + k);
                        continue;
                    }
                    // The four values at x itself share its x part.
                    const XPart<L> pv = MakeX<L>(xv);
                    const V xm = Eval<L>(F, dp.p0, xl);
                    const V xp = Eval<L>(F, dp.p0, xh);
                    const V ym = EvalAt<L>(F, dp.pym, pv);
                    const V yp = EvalAt<L>(F, dp.pyp, pv);
                    const V zm = EvalAt<L>(F, dp.pzm, pv);
                    const V zp = EvalAt<L>(F, dp.pzp, pv);
                    const V total = (xm - xp) + ((ym - yp) + (zm - zp));
                    const V v = lattice::DiffValue(total, vs8, ve, voff);
                    L::Store(sum + j, (v * vinv) + L::Load(sum + j));
                    L::Store(x + j, L::Step(xv, vD));
                }
            }
            for (; j < m; ++j)
                one(j);
            y = octave::Step(y, a.D);
            z = octave::Step(z, a.D);
        }
    }

    // Octaves of one turbulence point, N at a time (octave k + i in lane i),
    // while n ≥ N and every weight of the group is finite.  The products of
    // the sum are formed together, their sums in octave order.
    static void TurbulenceOctaves(const int32_t *P, const GradientXY *F, double &x, double &y,
                                  double &z, double D, int64_t &n, double &r, double &inv,
                                  double &sum) {
        for (;;) {
            double last = r;
            for (int k = 1; k < N; ++k)
                last = last + last;
            if (n < N || !(last <= DBL_MAX))
                return;
            double X[N], Y[N], Z[N], W[N];
            for (int k = 0; k < N; ++k) {
                X[k] = x;
                Y[k] = y;
                Z[k] = z;
                W[k] = inv;
                x = lanes::Scalar::Step(x, D);
                y = lanes::Scalar::Step(y, D);
                z = octave::Step(z, D);
                r = r + r;
                inv = inv * 0.5;
            }
            n -= N;
            const V vx = L::Make(X), vy = L::Make(Y), vz = L::Make(Z);
            XPart<L> px;
            typename L::Ints iy, iz;
            px = MakeX<L>(vx);
            const V dy = L::Trunc(vy, iy), dz = L::Trunc(vz, iz);
            const V fy0 = vy - dy, fy1 = vy - (dy + Splat<V>(1.0));
            const V wy = lattice::Weight(fy0);
            const V fz = vz - dz;
            // Lane k's rows: entries iy + p and iy + 1 + p of layer p = P[iz].
            typename L::Ints r0, r1;
            for (int k = 0; k < N; ++k) {
                const int32_t *row = P + iy.i[k] + uint32_t(P[iz.i[k]]);
                r0.i[k] = px.ix.i[k] + uint32_t(row[0]);
                r1.i[k] = px.ix.i[k] + uint32_t(row[1]);
            }
            V v = Layer<L>(F, r0, r1, px, fy0, fy1, wy);
            // A lane whose z is whole keeps its one layer.
            const V two = L::NonZero(fz);
            if (L::Any(two)) {
                for (int k = 0; k < N; ++k) {
                    const int32_t *row = P + iy.i[k] + uint32_t(P[iz.i[k] + 1]);
                    r0.i[k] = px.ix.i[k] + uint32_t(row[0]);
                    r1.i[k] = px.ix.i[k] + uint32_t(row[1]);
                }
                const V l1 = Layer<L>(F, r0, r1, px, fy0, fy1, wy);
                v = L::Select(two, Blend(v, l1, lattice::Weight(fz)), v);
            }
            const V t = lattice::Abs(v) * L::Make(W);
            for (int k = 0; k < N; ++k)
                sum = L::Lane(t, k) + sum;
        }
    }

    // TurbulenceSum's n octaves from weight r, for folded x, y, z in 0 … D.
    // Two octaves at a time even where four lanes are there: one point is a
    // chain of dependent steps (each octave's coordinates come from the one
    // before), and four lanes wait for a longer stretch of it.
    Q32_SSE_ABI static double TurbulencePoint(const NoiseBasis &b, double x, double y, double z,
                                              double D, int64_t n, double r) {
        double inv = 1.0 / r, sum = 0.0;
#ifdef Q32_LATTICE_SSE2
        Set<lanes::Sse2>::TurbulenceOctaves(b.permutation, b.fused, x, y, z, D, n, r, inv, sum);
#endif
        Set<lanes::Scalar>::TurbulenceOctaves(b.permutation, b.fused, x, y, z, D, n, r, inv, sum);
        return sum - 0.3;
    }

    static constexpr simd::Kernels Make(const char *name) {
        return {name, LatticeRow, TurbulenceBlock, DiffBlock, TurbulencePoint};
    }
};

#pragma GCC diagnostic pop

} // namespace
} // namespace kernels
} // namespace q32

#endif
