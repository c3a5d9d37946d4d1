// Point evaluations: the lattice noise at one point and its octave sums.
//
// Every product and sum below is formed in the order written; the two builds
// (x86-64 and i686, both SSE2 doubles without contraction) give the same bits.
// The general evaluation answers for every input; on an extended basis the
// points whose coordinates stay in the direct range take a shorter road to
// the same bits.
#include "synth/noise.h"

#include "synth/lattice.h"
#include "synth/octave.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace q32 {

namespace {

using lattice::Blend;
using lattice::CornerBlend;
using lattice::Corners;
using lattice::Direct;
using lattice::Eval;
using lattice::Extended;
using lattice::Plane;
using lattice::Residue;
using lattice::TruncIndex;
using lattice::Weight;
using octave::FirstWeight;
using octave::FoldPoint;
using octave::Step;

// ---- General evaluation ---------------------------------------------------

// t mod d for 0 ≤ t < 2d.
inline uint32_t Wrap(uint32_t t, uint32_t d) { return t >= d ? t - d : t; }

// Permutation entry i, taken mod d (entries of a basis of count d are below d already).
inline uint32_t Perm(const int32_t *p, uint32_t i, uint32_t d) {
    const uint32_t v = uint32_t(p[i]);
    return v < d ? v : v % d;
}

// Everything of one lattice evaluation that depends on x.
struct Column {
    uint32_t ix0, ix1; // ix mod d, (ix + 1) mod d
    double fx0, fx1, wx;
};

// Everything that depends on y.
struct Row {
    uint32_t iy0, iy1;
    double fy0, fy1, wy;
};

inline double Layer(const NoiseBasis &b, uint32_t d, uint32_t kz, const Column &c, const Row &r) {
    const int32_t *P = b.permutation;
    const Gradient *G = b.gradients;
    const uint32_t p = Perm(P, kz, d);
    const uint32_t a0 = Perm(P, Wrap(r.iy0 + p, d), d);
    const uint32_t a1 = Perm(P, Wrap(r.iy1 + p, d), d);
    const Gradient *g[4] = {&G[Perm(P, Wrap(c.ix0 + a0, d), d)], &G[Perm(P, Wrap(c.ix1 + a0, d), d)],
                            &G[Perm(P, Wrap(c.ix0 + a1, d), d)], &G[Perm(P, Wrap(c.ix1 + a1, d), d)]};
    Corners<double> k;
    for (int i = 0; i < 4; ++i) {
        k.x[i] = g[i]->x;
        k.y[i] = g[i]->y;
    }
    return CornerBlend(k, c.fx0, c.fx1, r.fy0, r.fy1, c.wx, r.wy);
}

} // namespace

double lattice::GeneralLattice(double x, double y, double z, int32_t d, const NoiseBasis &b) {
    int32_t ix, iy, iz;
    if (d < 1 || d > b.count || !TruncIndex(x, ix) || !TruncIndex(y, iy) || !TruncIndex(z, iz))
        return 0.0;
    const uint32_t ud = uint32_t(d);
    Column c;
    c.ix0 = Residue(ix, ud);
    c.ix1 = Wrap(c.ix0 + 1, ud);
    c.fx0 = x - double(ix);
    c.fx1 = x - (double(ix) + 1.0);
    c.wx = NoiseWeight(c.fx0);
    Row r;
    r.iy0 = Residue(iy, ud);
    r.iy1 = Wrap(r.iy0 + 1, ud);
    r.fy0 = y - double(iy);
    r.fy1 = y - (double(iy) + 1.0);
    r.wy = NoiseWeight(r.fy0);
    const uint32_t kz = Residue(iz, ud);
    const double fz = z - double(iz);
    const double l0 = Layer(b, ud, kz, c, r);
    if (fz == 0.0)
        return l0;
    const double l1 = Layer(b, ud, Wrap(kz + 1, ud), c, r);
    return Blend(l0, l1, NoiseWeight(fz));
}

namespace {

using lattice::GeneralLattice;

inline double Diff(double x, double y, double z, int32_t d, double divisor, double offset,
                   double sx, double sy, double sz, const NoiseBasis &b) {
    const double xm = GeneralLattice(x - sx, y, z, d, b);
    const double xp = GeneralLattice(x + sx, y, z, d, b);
    const double ym = GeneralLattice(x, y - sy, z, d, b);
    const double yp = GeneralLattice(x, y + sy, z, d, b);
    const double zm = GeneralLattice(x, y, z - sz, d, b);
    const double zp = GeneralLattice(x, y, z + sz, d, b);
    const double total = (xm - xp) + ((ym - yp) + (zm - zp));
    return lattice::DiffValue(total, sx * 8.0, divisor > 0.0 ? divisor : 1.0, offset);
}

// ---- Extended basis -------------------------------------------------------

// Octave::Step without a branch: where the point varies from call to call its
// fold is as good as random, and a mispredicted branch costs more than the
// longer dependency.
inline double StepSelect(double v, double D) {
#ifdef Q32_LATTICE_SSE2
    __m128d a = _mm_set_sd(v);
    a = _mm_add_sd(a, a);
    const __m128d d = _mm_set_sd(D);
    return _mm_cvtsd_f64(_mm_sub_sd(a, _mm_and_pd(_mm_cmpgt_sd(a, d), d)));
#else
    return Step(v, D);
#endif
}

inline double DiffExtended(double x, double y, double z, int32_t d, double divisor, double offset,
                           double sx, double sy, double sz, const NoiseBasis &b) {
    lattice::DiffPlanes dp;
    lattice::MakeDiffPlanes(b.permutation, uint32_t(d), y, z, sy, sz, dp);
    const double total = lattice::DiffTotal(b, d, dp, x, sx, double(d) + 2.0);
    return lattice::DiffValue(total, sx * 8.0, divisor > 0.0 ? divisor : 1.0, offset);
}

inline double DiffAny(double x, double y, double z, int32_t d, double divisor, double offset,
                      double sx, double sy, double sz, const NoiseBasis &b) {
    if (Extended(b, d))
        return DiffExtended(x, y, z, d, divisor, offset, sx, sy, sz, b);
    return Diff(x, y, z, d, divisor, offset, sx, sy, sz, b);
}

#ifdef Q32_LATTICE_SSE2
using lattice::Hi2;
using lattice::Lane0;
using lattice::Lane1;
using lattice::Lo2;
using lattice::Pair2;
using lattice::Step2;

// The two rows of one layer in the two lanes (row0, row1), for the layer
// whose row entries are py[0], py[1] (py = P + iy + p): fy = (fy0, fy1),
// fx0, fx1 and wx in both lanes.
inline __m128d Rows2(const int32_t *P, const Gradient *G, const int32_t *py, size_t ix,
                     __m128d fy, __m128d fx0, __m128d fx1, __m128d wx) {
    // Index sums in size_t, so that each "+ 1" is an address offset.
    const int32_t *q0 = P + (ix + uint32_t(py[0]));
    const int32_t *q1 = P + (ix + uint32_t(py[1]));
    const Gradient &g00 = G[q0[0]], &g10 = G[q0[1]];
    const Gradient &g01 = G[q1[0]], &g11 = G[q1[1]];
    // (c00, c01) and (c10, c11)
    const __m128d c0 = lattice::Contribution(fx0, fy, Pair2(&g00.x, &g01.x), Pair2(&g00.y, &g01.y));
    const __m128d c1 = lattice::Contribution(fx1, fy, Pair2(&g10.x, &g11.x), Pair2(&g10.y, &g11.y));
    return Blend(c0, c1, wx);
}

// One layer of two points, one per lane, each with its own x index and row
// entries (py0[0], py0[1] for lane 0, py1[0], py1[1] for lane 1).
inline __m128d Layer2x2(const Gradient *G, const int32_t *P, size_t ix0, size_t ix1,
                        const int32_t *py0, const int32_t *py1, __m128d fx0, __m128d fx1,
                        __m128d fy0, __m128d fy1, __m128d wx, __m128d wy) {
    const int32_t *s0 = P + (ix0 + uint32_t(py0[0])), *t0 = P + (ix0 + uint32_t(py0[1]));
    const int32_t *s1 = P + (ix1 + uint32_t(py1[0])), *t1 = P + (ix1 + uint32_t(py1[1]));
    const int32_t *const a[4] = {s0, s0 + 1, t0, t0 + 1};
    const int32_t *const b[4] = {s1, s1 + 1, t1, t1 + 1};
    return CornerBlend(lattice::Corners2(G, a, b), fx0, fx1, fy0, fy1, wx, wy);
}
#endif

// TurbulenceSum's n octaves from weight r on an extended basis, for folded
// coordinates in 0 … D (where they stay in every octave).
double TurbulenceDirect(double x, double y, double z, double D, int64_t n, double r,
                        const NoiseBasis &basis) {
    const int32_t *P = basis.permutation;
    const Gradient *G = basis.gradients;
    double sum = 0.0;
    // r is a power of two: dividing by it and multiplying by its exact
    // reciprocal round the same quotient.
    double inv = 1.0 / r;
#ifdef Q32_LATTICE_SSE2
    __m128d xy = _mm_set_pd(y, x);
    const __m128d vD = _mm_set1_pd(D), one = _mm_set1_pd(1.0);
    // Two octaves at a time, octave k in lane 0 and k + 1 in lane 1.  The
    // products of the sum are formed together, their sums in octave order.
    for (; n > 1 && r + r <= DBL_MAX; n -= 2) {
        const __m128d xy1 = Step2(xy, vD);
        const double z1 = Step(z, D);
        const __m128d X = _mm_unpacklo_pd(xy, xy1), Y = _mm_unpackhi_pd(xy, xy1);
        const __m128d Z = _mm_set_pd(z1, z);
        const __m128i ix = _mm_cvttpd_epi32(X), iy = _mm_cvttpd_epi32(Y);
        const __m128i iz = _mm_cvttpd_epi32(Z);
        const __m128d dx = _mm_cvtepi32_pd(ix), dy = _mm_cvtepi32_pd(iy);
        const __m128d fx0 = _mm_sub_pd(X, dx), fx1 = _mm_sub_pd(X, _mm_add_pd(dx, one));
        const __m128d fy0 = _mm_sub_pd(Y, dy), fy1 = _mm_sub_pd(Y, _mm_add_pd(dy, one));
        const __m128d fz = _mm_sub_pd(Z, _mm_cvtepi32_pd(iz));
        const __m128d wx = Weight(fx0), wy = Weight(fy0);
        const size_t ix0 = Lane0(ix), ix1 = Lane1(ix), iy0 = Lane0(iy), iy1 = Lane1(iy);
        const int32_t *pz0 = P + Lane0(iz), *pz1 = P + Lane1(iz);
        __m128d v = Layer2x2(G, P, ix0, ix1, P + (iy0 + uint32_t(pz0[0])),
                             P + (iy1 + uint32_t(pz1[0])), fx0, fx1, fy0, fy1, wx, wy);
        // A lane whose z is whole keeps its one layer.
        const __m128d two = _mm_cmpneq_pd(fz, _mm_setzero_pd());
        if (_mm_movemask_pd(two) != 0) {
            const __m128d l1 = Layer2x2(G, P, ix0, ix1, P + (iy0 + uint32_t(pz0[1])),
                                        P + (iy1 + uint32_t(pz1[1])), fx0, fx1, fy0, fy1, wx, wy);
            const __m128d both = Blend(v, l1, Weight(fz));
            v = _mm_or_pd(_mm_and_pd(two, both), _mm_andnot_pd(two, v));
        }
        const double inv1 = inv * 0.5;
        const __m128d t = _mm_mul_pd(lattice::Abs(v), _mm_set_pd(inv1, inv));
        sum = _mm_cvtsd_f64(t) + sum;
        sum = _mm_cvtsd_f64(Hi2(t)) + sum;
        r = r + r;
        r = r + r;
        inv = inv1 * 0.5;
        xy = Step2(xy1, vD);
        z = Step(z1, D);
    }
    // The octave left over, if any; Eval on MakeDirectPlane with x and y in
    // the two lanes of xy.
    for (; n > 0 && r <= DBL_MAX; --n) {
        const __m128i ixy = _mm_cvttpd_epi32(xy);
        const __m128d dxy = _mm_cvtepi32_pd(ixy);
        const __m128d f0 = _mm_sub_pd(xy, dxy);                  // (fx0, fy0)
        const __m128d f1 = _mm_sub_pd(xy, _mm_add_pd(dxy, one)); // (fx1, fy1)
        const __m128d w = Weight(f0);                            // (wx, wy)
        const size_t ux = Lane0(ixy), uy = Lane1(ixy);
        const __m128d fy = _mm_unpackhi_pd(f0, f1), fx0 = Lo2(f0), fx1 = Lo2(f1);
        const __m128d wx = Lo2(w), wy = Hi2(w);
        const int32_t iz = int32_t(z);
        const double fz = z - double(iz);
        const int32_t *pz = P + uint32_t(iz);
        const __m128d r0 = Rows2(P, G, P + (uy + uint32_t(pz[0])), ux, fy, fx0, fx1, wx);
        __m128d v;
        if (fz != 0.0) {
            const __m128d r1 = Rows2(P, G, P + (uy + uint32_t(pz[1])), ux, fy, fx0, fx1, wx);
            // Both layers' last step: (l0, l1), then l1 + (l0 - l1) · wz.
            const __m128d l = Blend(_mm_unpacklo_pd(r0, r1), _mm_unpackhi_pd(r0, r1), wy);
            v = Blend(l, Hi2(l), _mm_set_sd(Weight(fz)));
        } else {
            v = Blend(r0, Hi2(r0), wy);
        }
        sum = (std::fabs(_mm_cvtsd_f64(v)) * inv) + sum;
        r = r + r;
        inv = inv * 0.5;
        xy = Step2(xy, vD);
        z = Step(z, D);
    }
#else
    for (; n > 0 && r <= DBL_MAX; --n) {
        // Eval on MakeDirectPlane, kept in registers.
        const int32_t ix = int32_t(x), iy = int32_t(y), iz = int32_t(z);
        const double dx = double(ix), dy = double(iy);
        const double fx0 = x - dx, fx1 = x - (dx + 1.0);
        const double fy0 = y - dy, fy1 = y - (dy + 1.0);
        const double wx = Weight(fx0), wy = Weight(fy0);
        const double fz = z - double(iz);
        const uint32_t ux = uint32_t(ix), uy = uint32_t(iy), uz = uint32_t(iz);
        const auto layer = [&](int32_t p) {
            const uint32_t a0 = uint32_t(P[uy + uint32_t(p)]);
            const uint32_t a1 = uint32_t(P[uy + 1 + uint32_t(p)]);
            return lattice::DirectLayer(P, G, ux, a0, a1, fx0, fx1, fy0, fy1, wx, wy);
        };
        double v = layer(P[uz]);
        if (fz != 0.0)
            v = Blend(v, layer(P[uz + 1]), Weight(fz));
        v = std::fabs(v);
        sum = (v * inv) + sum;
        r = r + r;
        inv = inv * 0.5;
        x = StepSelect(x, D);
        y = StepSelect(y, D);
        z = Step(z, D);
    }
#endif
    return sum - 0.3;
}

} // namespace

double LatticeNoise(double x, double y, double z, int32_t d, const NoiseBasis &basis) {
    const double dPlus2 = double(d) + 2.0;
    if (Extended(basis, d) && Direct(x, dPlus2) && Direct(y, dPlus2) && Direct(z, dPlus2)) {
        Plane pl;
        lattice::MakeDirectPlane(basis.permutation, y, z, pl);
        return Eval(basis.permutation, basis.gradients, pl, x);
    }
    return GeneralLattice(x, y, z, d, basis);
}

double TurbulenceSum(double x, double y, double z, int32_t d, double lo, double hi,
                     const NoiseBasis &basis) {
    const double D = double(d);
    FoldPoint(x, y, z, d);
    const octave::Range k = octave::MakeRange(lo, hi);
    double r = FirstWeight(k.lo);
    if (k.Empty())
        return 0.0 - 0.3;
    int64_t n = k.Count();
    // Folded coordinates that are not negative stay in 0 … D in every octave.
    if (Extended(basis, d) && x >= 0.0 && y >= 0.0 && z >= 0.0 && x <= D && y <= D && z <= D)
        return TurbulenceDirect(x, y, z, D, n, r, basis);
    // Once r is infinite every further octave adds exactly +0: stop there.
    double sum = 0.0;
    for (; n > 0 && r <= DBL_MAX; --n) {
        const double v = std::fabs(GeneralLattice(x, y, z, d, basis));
        sum = (v / r) + sum;
        r = r + r;
        x = Step(x, D);
        y = Step(y, D);
        z = Step(z, D);
    }
    return sum - 0.3;
}

double DiffNoise(double x, double y, double z, int32_t d, double divisor, double offset,
                 double sx, double sy, double sz, const NoiseBasis &basis) {
    return DiffAny(x, y, z, d, divisor, offset, sx, sy, sz, basis);
}

double DiffNoiseSum(double x, double y, double z, int32_t d, double lo, double hi,
                    double divisor, double offset, double sx, double sy, double sz,
                    const NoiseBasis &basis) {
    const double D = double(d);
    FoldPoint(x, y, z, d);
    const octave::Range k = octave::MakeRange(lo, hi);
    const double r = FirstWeight(k.lo);
    if (k.Empty())
        return 0.0;
    double sum = 0.0;
    int64_t n = k.Count();
    if (n > kMaxOctaves)
        n = kMaxOctaves;
    for (; n > 0; --n) {
        const double v = DiffAny(x, y, z, d, divisor, offset, sx, sy, sz, basis);
        sum = (v / r) + sum;
        x = Step(x, D);
        y = Step(y, D);
        z = Step(z, D);
    }
    return sum;
}

} // namespace q32
