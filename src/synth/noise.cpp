// Point evaluations: the lattice noise at one point and its octave sums.
//
// Every product and sum below is formed in the order written; the two builds
// (x86-64 and i686, both SSE2 doubles without contraction) give the same bits.
// The general evaluation answers for every input; on an extended basis the
// points whose coordinates stay in the direct range take a shorter road to
// the same bits.
#include "synth/noise.h"

#include "synth/kernels.h"
#include "synth/lattice.h"
#include "synth/octave.h"
#include "synth/simd.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace q32 {

namespace {

using lattice::Blend;
using lattice::CornerBlend;
using lattice::Corners;
using lattice::Direct;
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
inline uint32_t Wrap(uint32_t t, uint32_t d) {
    return t >= d ? t - d : t;
}

// Permutation entry i, taken mod d (entries of a basis of count d are below d already).
inline uint32_t Perm(const int32_t *p, uint32_t i, uint32_t d) {
    const uint32_t v = uint32_t(p[i]);
    return v < d ? v : v % d;
}

// Everything of one lattice evaluation that depends on x (the column) or
// on y (the row): the integer part iv of v mod d and the next index, the
// fractions to both and the weight.
struct Axis {
    uint32_t i0, i1;
    double f0, f1, w;
    static Axis At(double v, int32_t iv, uint32_t d) {
        Axis a;
        a.i0 = Residue(iv, d);
        a.i1 = Wrap(a.i0 + 1, d);
        a.f0 = v - double(iv);
        a.f1 = v - (double(iv) + 1.0);
        a.w = NoiseWeight(a.f0);
        return a;
    }
};

// G: the gradients, or their x and y once the basis is extended.
template <class Grad>
inline double Layer(const int32_t *P, const Grad *G, uint32_t d, uint32_t kz, const Axis &c,
                    const Axis &r) {
    const uint32_t p = Perm(P, kz, d);
    const uint32_t a0 = Perm(P, Wrap(r.i0 + p, d), d);
    const uint32_t a1 = Perm(P, Wrap(r.i1 + p, d), d);
    const Grad *g[4] = {&G[Perm(P, Wrap(c.i0 + a0, d), d)], &G[Perm(P, Wrap(c.i1 + a0, d), d)],
                        &G[Perm(P, Wrap(c.i0 + a1, d), d)], &G[Perm(P, Wrap(c.i1 + a1, d), d)]};
    Corners<double> k;
    for (int i = 0; i < 4; ++i) {
        k.x[i] = g[i]->x;
        k.y[i] = g[i]->y;
    }
    return CornerBlend(k, c.f0, c.f1, r.f0, r.f1, c.w, r.w);
}

template <class Grad>
inline double Layers(const int32_t *P, const Grad *G, uint32_t d, uint32_t kz, double fz,
                     const Axis &c, const Axis &r) {
    const double l0 = Layer(P, G, d, kz, c, r);
    if (fz == 0.0)
        return l0;
    const double l1 = Layer(P, G, d, Wrap(kz + 1, d), c, r);
    return Blend(l0, l1, NoiseWeight(fz));
}

} // namespace

double NoiseWeight(double t) {
    if (!(t < 1.0) || !(t > -1.0))
        return 0.0;
    return lattice::Weight(t);
}

double lattice::GeneralLattice(double x, double y, double z, int32_t d, const NoiseBasis &b) {
    int32_t ix, iy, iz;
    if (d < 1 || d > b.count || !TruncIndex(x, ix) || !TruncIndex(y, iy) || !TruncIndex(z, iz))
        return 0.0;
    const uint32_t ud = uint32_t(d);
    const Axis c = Axis::At(x, ix, ud), r = Axis::At(y, iy, ud);
    const uint32_t kz = Residue(iz, ud);
    const double fz = z - double(iz);
    if (b.extended)
        return Layers(b.permutation, b.xy, ud, kz, fz, c, r);
    return Layers(b.permutation, b.gradients, ud, kz, fz, c, r);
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

inline double DiffExtended(double x, double y, double z, int32_t d, double divisor, double offset,
                           double sx, double sy, double sz, const NoiseBasis &b) {
    lattice::DiffPlanes dp;
    lattice::MakeDiffPlanes(b.permutation, uint32_t(d), y, z, sy, sz, dp);
    const double total = kernels::DiffTotal(b, d, dp, x, sx, double(d) + 2.0);
    return lattice::DiffValue(total, sx * 8.0, divisor > 0.0 ? divisor : 1.0, offset);
}

inline double DiffAny(double x, double y, double z, int32_t d, double divisor, double offset,
                      double sx, double sy, double sz, const NoiseBasis &b) {
    if (Extended(b, d))
        return DiffExtended(x, y, z, d, divisor, offset, sx, sy, sz, b);
    return Diff(x, y, z, d, divisor, offset, sx, sy, sz, b);
}

} // namespace

double LatticeNoise(double x, double y, double z, int32_t d, const NoiseBasis &basis) {
    const double dPlus2 = double(d) + 2.0;
    if (Extended(basis, d) && Direct(x, dPlus2) && Direct(y, dPlus2) && Direct(z, dPlus2)) {
        Plane pl;
        lattice::MakeDirectPlane(basis.permutation, y, z, pl);
        return kernels::Eval<lanes::Scalar>(basis.fused, pl, x);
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
        return simd::Active().turbulencePoint(basis, x, y, z, D, n, r);
    // Once r is infinite every further octave adds exactly +0: stop there.
    double sum = 0.0;
    for (; n > 0 && r <= DBL_MAX; --n) {
        const double v = Fabs(GeneralLattice(x, y, z, d, basis));
        sum = (v / r) + sum;
        r = r + r;
        x = Step(x, D);
        y = Step(y, D);
        z = Step(z, D);
    }
    return sum - 0.3;
}

double DiffNoise(double x, double y, double z, int32_t d, double divisor, double offset, double sx,
                 double sy, double sz, const NoiseBasis &basis) {
    return DiffAny(x, y, z, d, divisor, offset, sx, sy, sz, basis);
}

double DiffNoiseSum(double x, double y, double z, int32_t d, double lo, double hi, double divisor,
                    double offset, double sx, double sy, double sz, const NoiseBasis &basis) {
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
