// Lanes: the operations the noise kernels need, for one double (Scalar), two
// (Sse2) and four (Avx2, in translation units built with AVX2).  Each lane
// takes the same IEEE operation in the same order whatever the width, so
// that every width gives the bits of the scalar evaluation.
//
// Everything here and in the headers it includes that the kernels use has
// internal linkage: the AVX2 translation unit compiles the same inline
// functions with other instructions, and the linker must never hand its
// copies to the code that runs on CPUs without AVX2.
#ifndef Q32_LANES_H
#define Q32_LANES_H

#include "synth/lattice.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace q32 {
namespace lanes {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

struct Scalar {
    using V = double;
    static constexpr int N = 1;
    struct Ints {
        uint32_t i[1];
    };
    Q32_KERNEL static V Load(const double *p) { return *p; }
    Q32_KERNEL static void Store(double *p, V v) { *p = v; }
    Q32_KERNEL static V Make(const double (&a)[1]) { return a[0]; }
    Q32_KERNEL static double Lane(V v, int) { return v; }
    // trunc(v) as a double, and as indices (lanes inside the int32_t range).
    Q32_KERNEL static V Trunc(V v, Ints &out) {
        const int32_t t = int32_t(v);
        out.i[0] = uint32_t(t);
        return double(t);
    }
    Q32_KERNEL static bool AllDirect(V v, V dPlus2) { return lattice::Direct(v, dPlus2); }
    // v + v, then − D where that is above D; without a branch on SSE2.
    Q32_KERNEL static V Step(V v, V D) {
#ifdef Q32_LATTICE_SSE2
        __m128d a = _mm_set_sd(v);
        a = _mm_add_sd(a, a);
        const __m128d d = _mm_set_sd(D);
        return _mm_cvtsd_f64(_mm_sub_sd(a, _mm_and_pd(_mm_cmpgt_sd(a, d), d)));
#else
        v = v + v;
        return v > D ? v - D : v;
#endif
    }
    // The lanes of a where mask is set, else of b; mask from NonZero.
    Q32_KERNEL static V NonZero(V v) {
        return v != 0.0 ? 1.0 : 0.0;
    }
    Q32_KERNEL static bool Any(V mask) {
        return mask != 0.0;
    }
    Q32_KERNEL static V Select(V mask, V a, V b) {
        return mask != 0.0 ? a : b;
    }
    // Entries idx and idx + 1 of the fused table, lane by lane: the
    // gradients of corners (ix, iy) and (ix + 1, iy) of a layer row.
    Q32_KERNEL static void Pairs(const GradientXY *F, const Ints &idx, V &gx0, V &gy0, V &gx1,
                                 V &gy1) {
        const GradientXY *g = F + idx.i[0];
        gx0 = g[0].x;
        gy0 = g[0].y;
        gx1 = g[1].x;
        gy1 = g[1].y;
    }
};

#ifdef Q32_LATTICE_SSE2
struct Sse2 {
    using V = __m128d;
    static constexpr int N = 2;
    struct Ints {
        uint32_t i[2];
    };
    Q32_KERNEL static V Load(const double *p) { return _mm_loadu_pd(p); }
    Q32_KERNEL static void Store(double *p, V v) { _mm_storeu_pd(p, v); }
    Q32_KERNEL static V Make(const double (&a)[2]) { return _mm_set_pd(a[1], a[0]); }
    Q32_KERNEL static double Lane(V v, int k) {
        return _mm_cvtsd_f64(k ? _mm_unpackhi_pd(v, v) : v);
    }
    Q32_KERNEL static V Trunc(V v, Ints &out) {
        const __m128i t = TruncPd(v);
        out.i[0] = uint32_t(_mm_cvtsi128_si32(t));
        out.i[1] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(t, 1)));
        return _mm_cvtepi32_pd(t);
    }
    Q32_KERNEL static bool AllDirect(V v, V dPlus2) {
        return _mm_movemask_pd(
                   _mm_and_pd(_mm_cmpgt_pd(v, _mm_set1_pd(-1.0)), _mm_cmplt_pd(v, dPlus2))) == 3;
    }
    Q32_KERNEL static V Step(V v, V D) {
        v = _mm_add_pd(v, v);
        return _mm_sub_pd(v, _mm_and_pd(_mm_cmpgt_pd(v, D), D));
    }
    Q32_KERNEL static V NonZero(V v) { return _mm_cmpneq_pd(v, _mm_setzero_pd()); }
    Q32_KERNEL static bool Any(V mask) { return _mm_movemask_pd(mask) != 0; }
    Q32_KERNEL static V Select(V mask, V a, V b) {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    }
    Q32_KERNEL static void Pairs(const GradientXY *F, const Ints &idx, V &gx0, V &gy0, V &gx1,
                                 V &gy1) {
        const double *p = &F[idx.i[0]].x, *q = &F[idx.i[1]].x;
        const V a0 = _mm_loadu_pd(p), b0 = _mm_loadu_pd(q);
        const V a1 = _mm_loadu_pd(p + 2), b1 = _mm_loadu_pd(q + 2);
        gx0 = _mm_unpacklo_pd(a0, b0);
        gy0 = _mm_unpackhi_pd(a0, b0);
        gx1 = _mm_unpacklo_pd(a1, b1);
        gy1 = _mm_unpackhi_pd(a1, b1);
    }
};
#endif

#ifdef __AVX2__
struct Avx2 {
    using V = __m256d;
    static constexpr int N = 4;
    struct Ints {
        uint32_t i[4];
    };
    Q32_KERNEL static V Load(const double *p) { return _mm256_loadu_pd(p); }
    Q32_KERNEL static void Store(double *p, V v) { _mm256_storeu_pd(p, v); }
    Q32_KERNEL static V Make(const double (&a)[4]) { return _mm256_set_pd(a[3], a[2], a[1], a[0]); }
    Q32_KERNEL static double Lane(V v, int k) {
        const __m128d h = k < 2 ? _mm256_castpd256_pd128(v) : _mm256_extractf128_pd(v, 1);
        return _mm_cvtsd_f64(k % 2 ? _mm_unpackhi_pd(h, h) : h);
    }
    Q32_KERNEL static V Trunc(V v, Ints &out) {
        const __m128i t = _mm256_cvttpd_epi32(v);
        out.i[0] = uint32_t(_mm_cvtsi128_si32(t));
        out.i[1] = uint32_t(_mm_extract_epi32(t, 1));
        out.i[2] = uint32_t(_mm_extract_epi32(t, 2));
        out.i[3] = uint32_t(_mm_extract_epi32(t, 3));
        return _mm256_cvtepi32_pd(t);
    }
    Q32_KERNEL static bool AllDirect(V v, V dPlus2) {
        const V in = _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(-1.0), _CMP_GT_OQ),
                                   _mm256_cmp_pd(v, dPlus2, _CMP_LT_OQ));
        return _mm256_movemask_pd(in) == 15;
    }
    Q32_KERNEL static V Step(V v, V D) {
        v = _mm256_add_pd(v, v);
        return _mm256_sub_pd(v, _mm256_and_pd(_mm256_cmp_pd(v, D, _CMP_GT_OQ), D));
    }
    Q32_KERNEL static V NonZero(V v) { return _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_NEQ_UQ); }
    Q32_KERNEL static bool Any(V mask) { return _mm256_movemask_pd(mask) != 0; }
    Q32_KERNEL static V Select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
    // Four 32-byte loads, each the two entries of one lane, transposed.
    Q32_KERNEL static void Pairs(const GradientXY *F, const Ints &idx, V &gx0, V &gy0, V &gx1,
                                 V &gy1) {
        const V l0 = _mm256_loadu_pd(&F[idx.i[0]].x), l1 = _mm256_loadu_pd(&F[idx.i[1]].x);
        const V l2 = _mm256_loadu_pd(&F[idx.i[2]].x), l3 = _mm256_loadu_pd(&F[idx.i[3]].x);
        const V t0 = _mm256_unpacklo_pd(l0, l1), t1 = _mm256_unpackhi_pd(l0, l1);
        const V t2 = _mm256_unpacklo_pd(l2, l3), t3 = _mm256_unpackhi_pd(l2, l3);
        gx0 = _mm256_permute2f128_pd(t0, t2, 0x20);
        gx1 = _mm256_permute2f128_pd(t0, t2, 0x31);
        gy0 = _mm256_permute2f128_pd(t1, t3, 0x20);
        gy1 = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
};
#endif

#pragma GCC diagnostic pop

} // namespace
} // namespace lanes
} // namespace q32

#endif
