// Row evaluations: the noise and its octave sums at a row of points that
// share y and z.
//
// The generator evaluates a row of a tile at a time: y and z are the same for
// every point, so their part of each evaluation (the Plane) is made once per
// row and octave, and the points go two at a time through SSE2 lanes, each
// lane with the operations of the single-point functions in their order.
// Points outside the direct range take the single-point functions.
#include "synth/noise.h"

#include "synth/lattice.h"
#include "synth/octave.h"

#include <cfloat>
#include <cmath>

namespace q32 {

namespace {

using lattice::Direct;
using lattice::Eval;
using lattice::Extended;
using lattice::MakePlane;
using lattice::Plane;
using octave::FirstWeight;
using octave::FoldEntry;
using octave::Step;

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
    const octave::Range k = octave::MakeRange(lo, hi);
    const double r0 = FirstWeight(k.lo);
    if (k.Empty()) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = 0.0 - 0.3;
        return;
    }
    const int64_t octaves = k.Count();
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
        for (int64_t o = octaves; o > 0 && r <= DBL_MAX; --o) {
            Plane pl;
            lattice::MakeDirectPlane(P, yk, zk, pl);
            int32_t j = 0;
#ifdef Q32_LATTICE_SSE2
            const __m128d vinv = _mm_set1_pd(inv), vD = _mm_set1_pd(D);
            for (; j + 1 < m; j += 2) {
                const __m128d xv = _mm_loadu_pd(x + j);
                const __m128d v = lattice::Abs(lattice::Eval2(P, G, pl, xv));
                _mm_storeu_pd(sum + j, _mm_add_pd(_mm_mul_pd(v, vinv), _mm_loadu_pd(sum + j)));
                _mm_storeu_pd(x + j, lattice::Step2(xv, vD));
            }
#endif
            for (; j < m; ++j) {
                const double v = std::fabs(Eval(P, G, pl, x[j]));
                sum[j] = (v * inv) + sum[j];
                x[j] = Step(x[j], D);
            }
            r = r + r;
            inv = inv * 0.5;
            yk = Step(yk, D);
            zk = Step(zk, D);
        }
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
        for (int64_t o = octaves; o > 0; --o) {
            lattice::DiffPlanes dp;
            lattice::MakeDiffPlanes(P, ud, yk, zk, sy, sz, dp);
            // One point as DiffNoise evaluates it.
            const auto one = [&](int32_t j) {
                const double total = lattice::DiffTotal(basis, d, dp, x[j], sx, dPlus2);
                const double v = lattice::DiffValue(total, s8, e, offset);
                sum[j] = (v / r) + sum[j];
                x[j] = Step(x[j], D);
            };
            int32_t j = 0;
#ifdef Q32_LATTICE_SSE2
            if (!dp.zero) {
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
                    const __m128d xm = lattice::Eval2(P, G, dp.p0, xl);
                    const __m128d xp = lattice::Eval2(P, G, dp.p0, xh);
                    const __m128d ym = lattice::Eval2(P, G, dp.pym, xv);
                    const __m128d yp = lattice::Eval2(P, G, dp.pyp, xv);
                    const __m128d zm = lattice::Eval2(P, G, dp.pzm, xv);
                    const __m128d zp = lattice::Eval2(P, G, dp.pzp, xv);
                    const __m128d total = (xm - xp) + ((ym - yp) + (zm - zp));
                    const __m128d v = lattice::DiffValue(total, vs8, ve, voff);
                    _mm_storeu_pd(sum + j, _mm_add_pd(_mm_div_pd(v, vr), _mm_loadu_pd(sum + j)));
                    _mm_storeu_pd(x + j, lattice::Step2(xv, vD));
                }
            }
#endif
            for (; j < m; ++j)
                one(j);
            yk = Step(yk, D);
            zk = Step(zk, D);
        }
        for (int32_t j = 0; j < m; ++j)
            out[i0 + j] = sum[j];
    }
}

} // namespace q32
