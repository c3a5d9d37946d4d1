// Lattice gradient noise, its basis and its octave sums.
//
// Every product and sum below is formed in the order written; the two builds
// (x86-64 and i686, both SSE2 doubles without contraction) give the same bits.
#include "synth/noise.h"

#include <cfloat>
#include <cmath>

namespace q32 {

namespace {

// trunc(v) when it is an int32_t; false for NaN, infinities and |v| ≥ 2^31.
inline bool TruncIndex(double v, int32_t &out) {
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;
    out = int32_t(v);
    return true;
}

// i mod d as a non-negative residue.  For i ≥ 0 this is the truncating
// remainder; for i < 0 it equals (i + k·d) mod d for any k making it ≥ 0.
inline uint32_t Residue(int32_t i, uint32_t d) {
    if (uint32_t(i) < d)
        return uint32_t(i);
    int32_t r = i % int32_t(d);
    return uint32_t(r < 0 ? r + int32_t(d) : r);
}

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

} // namespace

int32_t FillNoiseBasis(int32_t count, NoiseBasis &basis) {
    basis.count = count;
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
    return Lattice(x, y, z, d, basis);
}

double TurbulenceSum(double x, double y, double z, int32_t d, double lo, double hi,
                     const NoiseBasis &basis) {
    const double D = double(d);
    if (d >= 1) {
        x = FoldEntry(x, D);
        y = FoldEntry(y, D);
        z = FoldEntry(z, D);
    }
    const int32_t klo = TruncOctave(lo), khi = TruncOctave(hi);
    double r = FirstWeight(klo);
    double sum = 0.0;
    if (klo > khi)
        return 0.0 - 0.3;
    // Once r is infinite every further octave adds exactly +0: stop there.
    for (int64_t n = int64_t(khi) - klo + 1; n > 0 && r <= DBL_MAX; --n) {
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
    return Diff(x, y, z, d, divisor, offset, sx, sy, sz, basis);
}

double DiffNoiseSum(double x, double y, double z, int32_t d, double lo, double hi,
                    double divisor, double offset, double sx, double sy, double sz,
                    const NoiseBasis &basis) {
    const double D = double(d);
    if (d >= 1) {
        x = FoldEntry(x, D);
        y = FoldEntry(y, D);
        z = FoldEntry(z, D);
    }
    const int32_t klo = TruncOctave(lo), khi = TruncOctave(hi);
    const double r = FirstWeight(klo);
    double sum = 0.0;
    if (klo > khi)
        return 0.0;
    int64_t n = int64_t(khi) - klo + 1;
    if (n > kMaxOctaves)
        n = kMaxOctaves;
    for (; n > 0; --n) {
        const double v = Diff(x, y, z, d, divisor, offset, sx, sy, sz, basis);
        sum = (v / r) + sum;
        x = OctaveStep(x, D);
        y = OctaveStep(y, D);
        z = OctaveStep(z, D);
    }
    return sum;
}

} // namespace q32
