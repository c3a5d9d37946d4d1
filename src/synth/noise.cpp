// Lattice gradient noise, its basis and its octave sums.
//
// Every product and sum below is formed in the order written; the two builds
// (x86-64 and i686, both SSE2 doubles without contraction) give the same bits.
#include "synth/noise.h"

#include "synth/lattice.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace q32 {

namespace {

using lattice::Residue;
using lattice::TruncIndex;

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
    const Gradient &g00 = G[Perm(P, Wrap(c.ix0 + a0, d), d)];
    const Gradient &g10 = G[Perm(P, Wrap(c.ix1 + a0, d), d)];
    const Gradient &g01 = G[Perm(P, Wrap(c.ix0 + a1, d), d)];
    const Gradient &g11 = G[Perm(P, Wrap(c.ix1 + a1, d), d)];
    const double c00 = (r.fy0 * g00.y) + (c.fx0 * g00.x);
    const double c10 = (r.fy0 * g10.y) + (c.fx1 * g10.x);
    const double c01 = (r.fy1 * g01.y) + (c.fx0 * g01.x);
    const double c11 = (r.fy1 * g11.y) + (c.fx1 * g11.x);
    const double row0 = c10 + (c00 - c10) * c.wx;
    const double row1 = c11 + (c01 - c11) * c.wx;
    return row1 + (row0 - row1) * r.wy;
}

// Split into x, y and z parts so that a caller can hoist the row's work.
inline double Lattice(double x, double y, double z, int32_t d, const NoiseBasis &b) {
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
    const double wz = NoiseWeight(fz);
    return l1 + (l0 - l1) * wz;
}

// A coordinate above the period is brought into (0, D]: while v > D, v -= D.
// Below 2^53 each subtraction is exact, so the loop equals the exact remainder
// (D where the remainder is 0); larger values take that remainder too, where
// the loop would round or never end.  NaN and -inf pass, +inf becomes NaN.
inline double FoldEntry(double v, double D) {
    if (!(v > D))
        return v;
    const double once = v - D;
    if (once <= D)
        return once;
    const double r = std::fmod(v, D);
    return r == 0.0 ? D : r;
}

// The entry fold of the octave sums, for a period of at least 1.
inline void FoldPoint(double &x, double &y, double &z, int32_t d) {
    if (d < 1)
        return;
    const double D = double(d);
    x = FoldEntry(x, D);
    y = FoldEntry(y, D);
    z = FoldEntry(z, D);
}

inline double OctaveStep(double v, double D) {
    v = v + v;
    if (v > D)
        v = v - D;
    return v;
}

// trunc(v) saturated to int32_t; NaN gives 0.
inline int32_t TruncOctave(double v) {
    if (v != v)
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// 2^(klo-1) for klo ≥ 2, else 1; stops doubling once it is infinite.
inline double FirstWeight(int32_t klo) {
    double r = 1.0;
    for (int32_t i = 1; i < klo && r <= DBL_MAX; ++i)
        r = r + r;
    return r;
}

inline double Diff(double x, double y, double z, int32_t d, double divisor, double offset,
                   double sx, double sy, double sz, const NoiseBasis &b) {
    const double xm = Lattice(x - sx, y, z, d, b);
    const double xp = Lattice(x + sx, y, z, d, b);
    const double ym = Lattice(x, y - sy, z, d, b);
    const double yp = Lattice(x, y + sy, z, d, b);
    const double zm = Lattice(x, y, z - sz, d, b);
    const double zp = Lattice(x, y, z + sz, d, b);
    const double total = (xm - xp) + ((ym - yp) + (zm - zp));
    const double q = total / (sx * 8.0);
    const double e = divisor > 0.0 ? divisor : 1.0;
    return (q / e) + offset;
}

// ---- Extended basis -------------------------------------------------------

using lattice::Direct;
using lattice::Eval;
using lattice::MakePlane;
using lattice::Plane;

// OctaveStep without a branch: where the point varies from call to call its
// fold is as good as random, and a mispredicted branch costs more than the
// longer dependency.
inline double StepSelect(double v, double D) {
#ifdef Q32_LATTICE_SSE2
    __m128d a = _mm_set_sd(v);
    a = _mm_add_sd(a, a);
    const __m128d d = _mm_set_sd(D);
    return _mm_cvtsd_f64(_mm_sub_sd(a, _mm_and_pd(_mm_cmpgt_sd(a, d), d)));
#else
    return OctaveStep(v, D);
#endif
}

// One layer of a direct point whose layer entry is p.
inline double Layer2(const int32_t *P, const Gradient *G, int32_t p, uint32_t ix, uint32_t iy,
                     double fx0, double fx1, double fy0, double fy1, double wx, double wy) {
    const uint32_t a0 = uint32_t(P[iy + uint32_t(p)]);
    const uint32_t a1 = uint32_t(P[iy + 1 + uint32_t(p)]);
    const Gradient &g00 = G[P[ix + a0]];
    const Gradient &g10 = G[P[ix + 1 + a0]];
    const Gradient &g01 = G[P[ix + a1]];
    const Gradient &g11 = G[P[ix + 1 + a1]];
    const double c00 = (fy0 * g00.y) + (fx0 * g00.x);
    const double c10 = (fy0 * g10.y) + (fx1 * g10.x);
    const double c01 = (fy1 * g01.y) + (fx0 * g01.x);
    const double c11 = (fy1 * g11.y) + (fx1 * g11.x);
    const double row0 = c10 + (c00 - c10) * wx;
    const double row1 = c11 + (c01 - c11) * wx;
    return row1 + (row0 - row1) * wy;
}

#ifdef Q32_LATTICE_SSE2
// StepSelect in both lanes.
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

// lattice::Weight in both lanes.
inline __m128d Weight2(__m128d t) {
    const __m128d a = lattice::Abs2(t);
    const __m128d a2 = _mm_mul_pd(a, a);
    const __m128d a3 = _mm_mul_pd(a, a2);
    return _mm_add_pd(_mm_sub_pd(_mm_add_pd(a3, a3), _mm_mul_pd(a2, _mm_set1_pd(3.0))),
                      _mm_set1_pd(1.0));
}

// Layer2 up to its last step, the rows iy and iy + 1 in the two lanes, for the
// layer whose row entries are py[0], py[1] (py = P + iy + p): fy = (fy0, fy1),
// fx0, fx1 and wx in both lanes; gives (row0, row1).
inline __m128d Rows2(const int32_t *P, const Gradient *G, const int32_t *py, size_t ix,
                     __m128d fy, __m128d fx0, __m128d fx1, __m128d wx) {
    // Index sums in size_t, so that each "+ 1" is an address offset.
    const int32_t *q0 = P + (ix + uint32_t(py[0]));
    const int32_t *q1 = P + (ix + uint32_t(py[1]));
    const Gradient &g00 = G[q0[0]], &g10 = G[q0[1]];
    const Gradient &g01 = G[q1[0]], &g11 = G[q1[1]];
    // (c00, c01) and (c10, c11)
    const __m128d c0 = _mm_add_pd(_mm_mul_pd(fy, Pair2(&g00.y, &g01.y)),
                                  _mm_mul_pd(fx0, Pair2(&g00.x, &g01.x)));
    const __m128d c1 = _mm_add_pd(_mm_mul_pd(fy, Pair2(&g10.y, &g11.y)),
                                  _mm_mul_pd(fx1, Pair2(&g10.x, &g11.x)));
    return _mm_add_pd(c1, _mm_mul_pd(_mm_sub_pd(c0, c1), wx));
}

// Layer2 for two points, one per lane, each with its own x index and row
// entries (py0[0], py0[1] for lane 0, py1[0], py1[1] for lane 1).
inline __m128d Layer2x2(const int32_t *P, const Gradient *G, size_t ix0, size_t ix1,
                        const int32_t *py0, const int32_t *py1, __m128d fx0, __m128d fx1,
                        __m128d fy0, __m128d fy1, __m128d wx, __m128d wy) {
    const int32_t *s0 = P + (ix0 + uint32_t(py0[0])), *t0 = P + (ix0 + uint32_t(py0[1]));
    const int32_t *s1 = P + (ix1 + uint32_t(py1[0])), *t1 = P + (ix1 + uint32_t(py1[1]));
    const Gradient &a00 = G[s0[0]], &a10 = G[s0[1]], &a01 = G[t0[0]], &a11 = G[t0[1]];
    const Gradient &b00 = G[s1[0]], &b10 = G[s1[1]], &b01 = G[t1[0]], &b11 = G[t1[1]];
    const __m128d c00 = _mm_add_pd(_mm_mul_pd(fy0, Pair2(&a00.y, &b00.y)),
                                   _mm_mul_pd(fx0, Pair2(&a00.x, &b00.x)));
    const __m128d c10 = _mm_add_pd(_mm_mul_pd(fy0, Pair2(&a10.y, &b10.y)),
                                   _mm_mul_pd(fx1, Pair2(&a10.x, &b10.x)));
    const __m128d c01 = _mm_add_pd(_mm_mul_pd(fy1, Pair2(&a01.y, &b01.y)),
                                   _mm_mul_pd(fx0, Pair2(&a01.x, &b01.x)));
    const __m128d c11 = _mm_add_pd(_mm_mul_pd(fy1, Pair2(&a11.y, &b11.y)),
                                   _mm_mul_pd(fx1, Pair2(&a11.x, &b11.x)));
    const __m128d row0 = _mm_add_pd(c10, _mm_mul_pd(_mm_sub_pd(c00, c10), wx));
    const __m128d row1 = _mm_add_pd(c11, _mm_mul_pd(_mm_sub_pd(c01, c11), wx));
    return _mm_add_pd(row1, _mm_mul_pd(_mm_sub_pd(row0, row1), wy));
}
#endif

inline bool Extended(const NoiseBasis &b, int32_t d) { return d >= 1 && b.extended == d; }

// A point on a plane: the plane's y and z, x given.  Outside the direct range
// (or for a plane of refused coordinates) the general evaluation answers.
inline double PlanePoint(const NoiseBasis &b, int32_t d, const Plane &pl, double x, double y,
                         double z, double dPlus2) {
    if (pl.zero)
        return 0.0;
    if (Direct(x, dPlus2))
        return Eval(b.permutation, b.gradients, pl, x);
    return Lattice(x, y, z, d, b);
}

inline double DiffExtended(double x, double y, double z, int32_t d, double divisor, double offset,
                           double sx, double sy, double sz, const NoiseBasis &b) {
    const int32_t *P = b.permutation;
    const uint32_t ud = uint32_t(d);
    const double dPlus2 = double(d) + 2.0;
    Plane p0, pym, pyp, pzm, pzp;
    const double ym_ = y - sy, yp_ = y + sy, zm_ = z - sz, zp_ = z + sz;
    MakePlane(P, ud, y, z, p0);
    MakePlane(P, ud, ym_, z, pym);
    MakePlane(P, ud, yp_, z, pyp);
    MakePlane(P, ud, y, zm_, pzm);
    MakePlane(P, ud, y, zp_, pzp);
    const double xm = PlanePoint(b, d, p0, x - sx, y, z, dPlus2);
    const double xp = PlanePoint(b, d, p0, x + sx, y, z, dPlus2);
    const double ym = PlanePoint(b, d, pym, x, ym_, z, dPlus2);
    const double yp = PlanePoint(b, d, pyp, x, yp_, z, dPlus2);
    const double zm = PlanePoint(b, d, pzm, x, y, zm_, dPlus2);
    const double zp = PlanePoint(b, d, pzp, x, y, zp_, dPlus2);
    const double total = (xm - xp) + ((ym - yp) + (zm - zp));
    const double q = total / (sx * 8.0);
    const double e = divisor > 0.0 ? divisor : 1.0;
    return (q / e) + offset;
}

inline double DiffAny(double x, double y, double z, int32_t d, double divisor, double offset,
                      double sx, double sy, double sz, const NoiseBasis &b) {
    if (Extended(b, d))
        return DiffExtended(x, y, z, d, divisor, offset, sx, sy, sz, b);
    return Diff(x, y, z, d, divisor, offset, sx, sy, sz, b);
}

} // namespace

void ExtendNoiseBasis(NoiseBasis &basis) {
    const int32_t count = basis.count;
    int32_t *P = basis.permutation;
    // 2 · count + 2 entries must be indexable as int32_t sums.
    if (count < 1 || count > (INT32_MAX - 2) / 2 || !P || !basis.gradients)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (P[i] < 0 || P[i] >= count)
            return;
    for (int32_t i = count; i < 2 * count + 2; ++i)
        P[i] = P[i % count];
    basis.extended = count;
}

int32_t FillNoiseBasis(int32_t count, NoiseBasis &basis) {
    basis.count = count;
    basis.extended = 0;
    if (count < 1 || !basis.gradients || !basis.permutation) {
        basis.count = 0;
        return 0;
    }
    Random16 rng{32768};
    int32_t discarded = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (;;) {
            const double s1 = SignedUnit(rng.Next());
            const double s2 = SignedUnit(rng.Next());
            const double s3 = SignedUnit(rng.Next());
            const double h = ((s3 * s3) + (s2 * s2)) + (s1 * s1);
            if (h == 0.0 || h > 1.0) {
                ++discarded;
                continue;
            }
            const double len = std::sqrt(h);
            basis.gradients[i] = {s1 / len, s2 / len, s3 / len};
            break;
        }
    }
    int32_t *P = basis.permutation;
    for (int32_t i = 0; i < count; ++i)
        P[i] = i;
    if (count >= 2) {
        const double last = double(count - 1);
        for (int32_t j = 0; j < count / 2; ++j) {
            const int32_t pos = count - 1 - 2 * j;
            const double u = double(rng.Next());
            const double at = (u * last) * kInv65534;
            // Below count for counts up to 65534; above that u = 65535 could
            // point one past the end.
            const int32_t idx = at < last ? int32_t(at) : count - 1;
            const int32_t t = P[pos];
            P[pos] = P[idx];
            P[idx] = t;
        }
    }
    return discarded;
}

void BuildNoiseBasis(int32_t count, NoiseBasis &basis) { FillNoiseBasis(count, basis); }

double NoiseWeight(double t) {
    if (!(t < 1.0) || !(t > -1.0))
        return 0.0;
    const double a = std::fabs(t);
    const double a2 = a * a;
    const double a3 = a * a2;
    return ((a3 + a3) - (a2 * 3.0)) + 1.0;
}

double LatticeNoise(double x, double y, double z, int32_t d, const NoiseBasis &basis) {
    const double dPlus2 = double(d) + 2.0;
    if (Extended(basis, d) && Direct(x, dPlus2) && Direct(y, dPlus2) && Direct(z, dPlus2)) {
        Plane pl;
        lattice::MakeDirectPlane(basis.permutation, y, z, pl);
        return Eval(basis.permutation, basis.gradients, pl, x);
    }
    return Lattice(x, y, z, d, basis);
}

double TurbulenceSum(double x, double y, double z, int32_t d, double lo, double hi,
                     const NoiseBasis &basis) {
    const double D = double(d);
    FoldPoint(x, y, z, d);
    const int32_t klo = TruncOctave(lo), khi = TruncOctave(hi);
    double r = FirstWeight(klo);
    double sum = 0.0;
    if (klo > khi)
        return 0.0 - 0.3;
    int64_t n = int64_t(khi) - klo + 1;
    // Folded coordinates that are not negative stay in 0 … D in every octave.
    if (Extended(basis, d) && x >= 0.0 && y >= 0.0 && z >= 0.0 && x <= D && y <= D && z <= D) {
        const int32_t *P = basis.permutation;
        const Gradient *G = basis.gradients;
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
            const double z1 = OctaveStep(z, D);
            const __m128d X = _mm_unpacklo_pd(xy, xy1), Y = _mm_unpackhi_pd(xy, xy1);
            const __m128d Z = _mm_set_pd(z1, z);
            const __m128i ix = _mm_cvttpd_epi32(X), iy = _mm_cvttpd_epi32(Y);
            const __m128i iz = _mm_cvttpd_epi32(Z);
            const __m128d dx = _mm_cvtepi32_pd(ix), dy = _mm_cvtepi32_pd(iy);
            const __m128d fx0 = _mm_sub_pd(X, dx), fx1 = _mm_sub_pd(X, _mm_add_pd(dx, one));
            const __m128d fy0 = _mm_sub_pd(Y, dy), fy1 = _mm_sub_pd(Y, _mm_add_pd(dy, one));
            const __m128d fz = _mm_sub_pd(Z, _mm_cvtepi32_pd(iz));
            const __m128d wx = Weight2(fx0), wy = Weight2(fy0);
            const size_t ix0 = Lane0(ix), ix1 = Lane1(ix), iy0 = Lane0(iy), iy1 = Lane1(iy);
            const int32_t *pz0 = P + Lane0(iz), *pz1 = P + Lane1(iz);
            __m128d v = Layer2x2(P, G, ix0, ix1, P + (iy0 + uint32_t(pz0[0])),
                                 P + (iy1 + uint32_t(pz1[0])), fx0, fx1, fy0, fy1, wx, wy);
            // A lane whose z is whole keeps its one layer.
            const __m128d two = _mm_cmpneq_pd(fz, _mm_setzero_pd());
            if (_mm_movemask_pd(two) != 0) {
                const __m128d l1 =
                    Layer2x2(P, G, ix0, ix1, P + (iy0 + uint32_t(pz0[1])),
                             P + (iy1 + uint32_t(pz1[1])), fx0, fx1, fy0, fy1, wx, wy);
                const __m128d wz = Weight2(fz);
                const __m128d both = _mm_add_pd(l1, _mm_mul_pd(_mm_sub_pd(v, l1), wz));
                v = _mm_or_pd(_mm_and_pd(two, both), _mm_andnot_pd(two, v));
            }
            const double inv1 = inv * 0.5;
            const __m128d t = _mm_mul_pd(lattice::Abs2(v), _mm_set_pd(inv1, inv));
            sum = _mm_cvtsd_f64(t) + sum;
            sum = _mm_cvtsd_f64(Hi2(t)) + sum;
            r = r + r;
            r = r + r;
            inv = inv1 * 0.5;
            xy = Step2(xy1, vD);
            z = OctaveStep(z1, D);
        }
        // The octave left over, if any; Eval on MakeDirectPlane with x and y in
        // the two lanes of xy.
        for (; n > 0 && r <= DBL_MAX; --n) {
            const __m128i ixy = _mm_cvttpd_epi32(xy);
            const __m128d dxy = _mm_cvtepi32_pd(ixy);
            const __m128d f0 = _mm_sub_pd(xy, dxy);                  // (fx0, fy0)
            const __m128d f1 = _mm_sub_pd(xy, _mm_add_pd(dxy, one)); // (fx1, fy1)
            const __m128d w = Weight2(f0);                           // (wx, wy)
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
                const __m128d hi = _mm_unpackhi_pd(r0, r1);
                const __m128d lo = _mm_unpacklo_pd(r0, r1);
                const __m128d l = _mm_add_pd(hi, _mm_mul_pd(_mm_sub_pd(lo, hi), wy));
                const __m128d l1 = Hi2(l);
                const __m128d wz = _mm_set_sd(lattice::Weight(fz));
                v = _mm_add_sd(l1, _mm_mul_sd(_mm_sub_sd(l, l1), wz));
            } else {
                const __m128d row1 = Hi2(r0);
                v = _mm_add_sd(row1, _mm_mul_sd(_mm_sub_sd(r0, row1), wy));
            }
            sum = (std::fabs(_mm_cvtsd_f64(v)) * inv) + sum;
            r = r + r;
            inv = inv * 0.5;
            xy = Step2(xy, vD);
            z = OctaveStep(z, D);
        }
#else
        for (; n > 0 && r <= DBL_MAX; --n) {
            // Eval on MakeDirectPlane, kept in registers.
            const int32_t ix = int32_t(x), iy = int32_t(y), iz = int32_t(z);
            const double dx = double(ix), dy = double(iy);
            const double fx0 = x - dx, fx1 = x - (dx + 1.0);
            const double fy0 = y - dy, fy1 = y - (dy + 1.0);
            const double wx = lattice::Weight(fx0), wy = lattice::Weight(fy0);
            const double fz = z - double(iz);
            const uint32_t ux = uint32_t(ix), uy = uint32_t(iy), uz = uint32_t(iz);
            double v = Layer2(P, G, P[uz], ux, uy, fx0, fx1, fy0, fy1, wx, wy);
            if (fz != 0.0) {
                const double l1 = Layer2(P, G, P[uz + 1], ux, uy, fx0, fx1, fy0, fy1, wx, wy);
                v = l1 + (v - l1) * lattice::Weight(fz);
            }
            v = std::fabs(v);
            sum = (v * inv) + sum;
            r = r + r;
            inv = inv * 0.5;
            x = StepSelect(x, D);
            y = StepSelect(y, D);
            z = OctaveStep(z, D);
        }
#endif
        return sum - 0.3;
    }
    // Once r is infinite every further octave adds exactly +0: stop there.
    for (; n > 0 && r <= DBL_MAX; --n) {
        const double v = std::fabs(Lattice(x, y, z, d, basis));
        sum = (v / r) + sum;
        r = r + r;
        x = OctaveStep(x, D);
        y = OctaveStep(y, D);
        z = OctaveStep(z, D);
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
    const int32_t klo = TruncOctave(lo), khi = TruncOctave(hi);
    const double r = FirstWeight(klo);
    double sum = 0.0;
    if (klo > khi)
        return 0.0;
    int64_t n = int64_t(khi) - klo + 1;
    if (n > kMaxOctaves)
        n = kMaxOctaves;
    for (; n > 0; --n) {
        const double v = DiffAny(x, y, z, d, divisor, offset, sx, sy, sz, basis);
        sum = (v / r) + sum;
        x = OctaveStep(x, D);
        y = OctaveStep(y, D);
        z = OctaveStep(z, D);
    }
    return sum;
}

// ---- Rows -----------------------------------------------------------------
//
// The generator evaluates a row of a tile at a time: y and z are the same for
// every point, so their part of each evaluation (the Plane) is made once per
// row and octave, and the points go two at a time through SSE2 lanes, each
// lane with the operations of the single-point functions in their order.
// Points outside the direct range take the single-point functions.

namespace {

constexpr int32_t kBlock = 64; // points whose octave state is kept at once

} // namespace

void LatticeNoiseRow(const double *xs, int32_t n, double y, double z, int32_t d,
                     const NoiseBasis &basis, double *out) {
    const double dPlus2 = double(d) + 2.0;
    if (!Extended(basis, d) || !Direct(y, dPlus2) || !Direct(z, dPlus2)) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = LatticeNoise(xs[i], y, z, d, basis);
        return;
    }
    const int32_t *P = basis.permutation;
    const Gradient *G = basis.gradients;
    Plane pl;
    MakePlane(P, uint32_t(d), y, z, pl);
    int32_t i = 0;
#ifdef Q32_LATTICE_SSE2
    const __m128d dp2 = _mm_set1_pd(dPlus2);
    for (; i + 1 < n; i += 2) {
        const __m128d x = _mm_loadu_pd(xs + i);
        if (lattice::Direct2(x, dp2) == 3) {
            _mm_storeu_pd(out + i, lattice::Eval2(P, G, pl, x));
        } else {
            const double x0 = xs[i], x1 = xs[i + 1];
            out[i] = LatticeNoise(x0, y, z, d, basis);
            out[i + 1] = LatticeNoise(x1, y, z, d, basis);
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = LatticeNoise(xs[i], y, z, d, basis);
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
    const int32_t klo = TruncOctave(lo), khi = TruncOctave(hi);
    const double r0 = FirstWeight(klo);
    if (klo > khi) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = 0.0 - 0.3;
        return;
    }
    const int64_t octaves = int64_t(khi) - klo + 1;
    const int32_t *P = basis.permutation;
    const Gradient *G = basis.gradients;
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
        double yk = fy, zk = fz, r = r0, inv = 1.0 / r0;
        for (int64_t k = octaves; k > 0 && r <= DBL_MAX; --k) {
            Plane pl;
            lattice::MakeDirectPlane(P, yk, zk, pl);
            int32_t j = 0;
#ifdef Q32_LATTICE_SSE2
            const __m128d vinv = _mm_set1_pd(inv), vD = _mm_set1_pd(D);
            for (; j + 1 < m; j += 2) {
                const __m128d xv = _mm_loadu_pd(x + j);
                const __m128d v = lattice::Abs2(lattice::Eval2(P, G, pl, xv));
                _mm_storeu_pd(sum + j, _mm_add_pd(_mm_mul_pd(v, vinv), _mm_loadu_pd(sum + j)));
                _mm_storeu_pd(x + j, Step2(xv, vD));
            }
#endif
            for (; j < m; ++j) {
                const double v = std::fabs(Eval(P, G, pl, x[j]));
                sum[j] = (v * inv) + sum[j];
                x[j] = OctaveStep(x[j], D);
            }
            r = r + r;
            inv = inv * 0.5;
            yk = OctaveStep(yk, D);
            zk = OctaveStep(zk, D);
        }
        for (int32_t j = 0; j < m; ++j)
            out[i0 + j] = own[j] ? sum[j] - 0.3 : TurbulenceSum(xo[j], y, z, d, lo, hi, basis);
    }
}

void DiffNoiseSumRow(const double *xs, int32_t n, double y, double z, int32_t d, double lo,
                     double hi, double divisor, double offset, double sx, double sy, double sz,
                     const NoiseBasis &basis, double *out) {
    const double D = double(d);
    const int32_t klo = TruncOctave(lo), khi = TruncOctave(hi);
    if (!Extended(basis, d) || klo > khi) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = DiffNoiseSum(xs[i], y, z, d, lo, hi, divisor, offset, sx, sy, sz, basis);
        return;
    }
    const double r = FirstWeight(klo);
    int64_t octaves = int64_t(khi) - klo + 1;
    if (octaves > kMaxOctaves)
        octaves = kMaxOctaves;
    const double fy = FoldEntry(y, D), fz = FoldEntry(z, D);
    const double s8 = sx * 8.0;
    const double e = divisor > 0.0 ? divisor : 1.0;
    const double dPlus2 = D + 2.0;
    const int32_t *P = basis.permutation;
    const Gradient *G = basis.gradients;
    const uint32_t ud = uint32_t(d);
    for (int32_t i0 = 0; i0 < n; i0 += kBlock) {
        const int32_t m = n - i0 < kBlock ? n - i0 : kBlock;
        double x[kBlock], sum[kBlock];
        for (int32_t j = 0; j < m; ++j) {
            x[j] = FoldEntry(xs[i0 + j], D);
            sum[j] = 0.0;
        }
        double yk = fy, zk = fz;
        for (int64_t k = octaves; k > 0; --k) {
            const double ym_ = yk - sy, yp_ = yk + sy, zm_ = zk - sz, zp_ = zk + sz;
            Plane p0, pym, pyp, pzm, pzp;
            MakePlane(P, ud, yk, zk, p0);
            MakePlane(P, ud, ym_, zk, pym);
            MakePlane(P, ud, yp_, zk, pyp);
            MakePlane(P, ud, yk, zm_, pzm);
            MakePlane(P, ud, yk, zp_, pzp);
            const bool planes =
                !(p0.zero || pym.zero || pyp.zero || pzm.zero || pzp.zero);
            // One point as DiffNoise evaluates it.
            const auto one = [&](int32_t j) {
                const double xj = x[j];
                const double xm = PlanePoint(basis, d, p0, xj - sx, yk, zk, dPlus2);
                const double xp = PlanePoint(basis, d, p0, xj + sx, yk, zk, dPlus2);
                const double ym = PlanePoint(basis, d, pym, xj, ym_, zk, dPlus2);
                const double yp = PlanePoint(basis, d, pyp, xj, yp_, zk, dPlus2);
                const double zm = PlanePoint(basis, d, pzm, xj, yk, zm_, dPlus2);
                const double zp = PlanePoint(basis, d, pzp, xj, yk, zp_, dPlus2);
                const double total = (xm - xp) + ((ym - yp) + (zm - zp));
                const double q = total / s8;
                const double v = (q / e) + offset;
                sum[j] = (v / r) + sum[j];
                x[j] = OctaveStep(xj, D);
            };
            int32_t j = 0;
#ifdef Q32_LATTICE_SSE2
            if (planes) {
                const __m128d vsx = _mm_set1_pd(sx), vs8 = _mm_set1_pd(s8), ve = _mm_set1_pd(e),
                              voff = _mm_set1_pd(offset), vr = _mm_set1_pd(r),
                              dp2 = _mm_set1_pd(dPlus2), vD = _mm_set1_pd(D);
                for (; j + 1 < m; j += 2) {
                    const __m128d xv = _mm_loadu_pd(x + j);
                    const __m128d xl = _mm_sub_pd(xv, vsx), xh = _mm_add_pd(xv, vsx);
                    if ((lattice::Direct2(xl, dp2) & lattice::Direct2(xh, dp2) &
                         lattice::Direct2(xv, dp2)) != 3) {
                        one(j);
                        one(j + 1);
                        continue;
                    }
                    const __m128d xm = lattice::Eval2(P, G, p0, xl);
                    const __m128d xp = lattice::Eval2(P, G, p0, xh);
                    const __m128d ym = lattice::Eval2(P, G, pym, xv);
                    const __m128d yp = lattice::Eval2(P, G, pyp, xv);
                    const __m128d zm = lattice::Eval2(P, G, pzm, xv);
                    const __m128d zp = lattice::Eval2(P, G, pzp, xv);
                    const __m128d total = _mm_add_pd(
                        _mm_sub_pd(xm, xp), _mm_add_pd(_mm_sub_pd(ym, yp), _mm_sub_pd(zm, zp)));
                    const __m128d q = _mm_div_pd(total, vs8);
                    const __m128d v = _mm_add_pd(_mm_div_pd(q, ve), voff);
                    _mm_storeu_pd(sum + j, _mm_add_pd(_mm_div_pd(v, vr), _mm_loadu_pd(sum + j)));
                    _mm_storeu_pd(x + j, Step2(xv, vD));
                }
            }
#endif
            for (; j < m; ++j)
                one(j);
            yk = OctaveStep(yk, D);
            zk = OctaveStep(zk, D);
        }
        for (int32_t j = 0; j < m; ++j)
            out[i0 + j] = sum[j];
    }
}

} // namespace q32
