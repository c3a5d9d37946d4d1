// Grey levels of a run of pixels coloured through the colour table: the
// clamp, the colour lookup (with the blend of betterQuality) and the index
// byte, as every render writes them.
#ifndef Q32_COLOUR_ROW_H
#define Q32_COLOUR_ROW_H

#include "synth/render.h"
#include "synth/sse2.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#define Q32_COLOUR_SSE2 1
#endif

namespace q32 {

// The colour table's entries as doubles, four to an entry (red, green, blue,
// 0), for the blends of betterQuality.
struct BlendTable {
    double e[256][4];
    explicit BlendTable(const uint8_t *table) {
        for (int i = 0; i < 256; ++i) {
            for (int k = 0; k < 3; ++k)
                e[i][k] = double(table[3 * i + k]);
            e[i][3] = 0.0;
        }
    }
};

// Grey levels g[0 … n) clamped and coloured into rgb, and into idx where it
// is not null.  With blends the three channels go through two SSE2 vectors,
// each lane with ColorLookup's operations; a colour that another follows is
// stored as four bytes, the fourth overwritten by the next.
template <bool Better>
void ColourRow(const uint8_t *table, const BlendTable &bt, const double *g, int32_t n, uint8_t *rgb,
               uint8_t *idx) {
    int32_t j = 0;
#ifdef Q32_COLOUR_SSE2
    if (Better) {
        for (; j < n; ++j) {
            const double v = ClampGrey(g[j]);
            const int32_t i = int32_t(v);
            const int32_t i1 = i + 1 >= 256 ? 255 : i + 1;
            const double f = v - double(i);
            const __m128d nf = _mm_set1_pd(1.0 - f), fv = _mm_set1_pd(f);
            const __m128d lo = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(bt.e[i]), nf),
                                          _mm_mul_pd(_mm_loadu_pd(bt.e[i1]), fv));
            const __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(bt.e[i] + 2), nf),
                                          _mm_mul_pd(_mm_loadu_pd(bt.e[i1] + 2), fv));
            const __m128i t = _mm_unpacklo_epi64(TruncPd(lo), TruncPd(hi));
            const __m128i b = _mm_packus_epi16(_mm_packs_epi32(t, t), t);
            const uint32_t word = uint32_t(_mm_cvtsi128_si32(b));
            uint8_t *out = rgb + 3 * size_t(j);
            if (j + 1 < n) {
                std::memcpy(out, &word, 4);
            } else {
                out[0] = uint8_t(word);
                out[1] = uint8_t(word >> 8);
                out[2] = uint8_t(word >> 16);
            }
            if (idx)
                idx[j] = uint8_t(i);
        }
    }
#else
    (void)bt;
#endif
    for (; j < n; ++j) {
        const double v = ClampGrey(g[j]);
        ColorLookup(table, v, Better, rgb + 3 * size_t(j));
        if (idx)
            idx[j] = uint8_t(int32_t(v));
    }
}

inline void ColourRow(bool better, const uint8_t *table, const BlendTable &bt, const double *g,
                      int32_t n, uint8_t *rgb, uint8_t *idx) {
    if (better)
        ColourRow<true>(table, bt, g, n, rgb, idx);
    else
        ColourRow<false>(table, bt, g, n, rgb, idx);
}

} // namespace q32

#endif
