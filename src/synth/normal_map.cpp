// q32NormalMap: tangent-space normals from float heights, a rectangle at a
// time.  Float arithmetic throughout, no approximate square roots: the same
// bits on every build and processor (the file is built without errno for
// sqrt, so that its loops vectorise; the results are the same).
#include "color/packed.h"
#include "q32ext.h"
#include "synth/extent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The rows (or columns) of a neighbour: wrapped across the edges, or the
// edge taken again.
inline int32_t Neighbour(int64_t i, int32_t n, bool wrap) {
    if (i < 0)
        return wrap ? n - 1 : 0;
    if (i >= n)
        return wrap ? 0 : n - 1;
    return int32_t(i);
}

inline const float *HeightRow(const Q32NormalRequest &q, int32_t y) {
    return reinterpret_cast<const float *>(reinterpret_cast<const uint8_t *>(q.heights) +
                                           ptrdiff_t(y) * q.heightStride);
}

// (n + 1) / 2 of the full scale, rounded half up; a NaN gives 0.
inline float Scaled(float n, float full) {
    const float v = (n + 1.0f) * 0.5f * full + 0.5f;
    return v > 0.0f ? (v < full ? v : full) : 0.0f;
}

// Columns of a row taken at once: the loops over them vectorise.
constexpr int32_t kRun = 256;

// One row of normals for columns x0 … x0 + w − 1, from the row and its
// neighbours above and below.
struct RowJob {
    const float *up, *mid, *down;
    int32_t width, x0, w;
    bool wrap;
    float half;   // strength / 2
    float ySign;  // 1: green up the image (OpenGL), −1: down (DirectX)
    uint8_t *rgb; // or null
    uint16_t *rgb16;
};

// The unit normals of a run of n columns whose left and right neighbours
// are l[k] and r[k], into c[0 … 2][k].
void UnitNormals(const RowJob &j, const float *l, const float *r, const float *u, const float *d,
                 int32_t n, float (*c)[kRun]) {
    const float half = j.half, yHalf = j.half * j.ySign;
    for (int32_t k = 0; k < n; ++k) {
        const float nx = (l[k] - r[k]) * half;
        const float ny = (d[k] - u[k]) * yHalf;
        const float inv = 1.0f / std::sqrt(nx * nx + ny * ny + 1.0f);
        c[0][k] = nx * inv;
        c[1][k] = ny * inv;
        c[2][k] = inv;
    }
}

void Store(const RowJob &j, float (*c)[kRun], int32_t at, int32_t n) {
    if (j.rgb) {
        // Each pixel as one word of red, green and blue in bits 0 … 23,
        // then eight words as the 24 bytes of their pixels.
        uint32_t word[kRun];
        for (int32_t k = 0; k < n; ++k)
            word[k] = uint32_t(int32_t(Scaled(c[0][k], 255.0f))) |
                      uint32_t(int32_t(Scaled(c[1][k], 255.0f))) << 8 |
                      uint32_t(int32_t(Scaled(c[2][k], 255.0f))) << 16;
        uint8_t *out = j.rgb + 3 * size_t(at);
        int32_t k = 0;
#ifdef Q32_PACKED_STORES
        for (; k + 8 <= n; k += 8) {
            uint64_t p[8], w[3];
            for (int i = 0; i < 8; ++i)
                p[i] = word[k + i];
            q32::Merge8(p, w);
            std::memcpy(out + 3 * k, w, 24);
        }
#endif
        for (; k < n; ++k) {
            out[3 * k] = uint8_t(word[k]);
            out[3 * k + 1] = uint8_t(word[k] >> 8);
            out[3 * k + 2] = uint8_t(word[k] >> 16);
        }
    }
    if (j.rgb16) {
        uint16_t v[3][kRun];
        for (int i = 0; i < 3; ++i)
            for (int32_t k = 0; k < n; ++k)
                v[i][k] = uint16_t(int32_t(Scaled(c[i][k], 65535.0f)));
        uint16_t *out = j.rgb16 + 3 * size_t(at);
        for (int32_t k = 0; k < n; ++k) {
            out[3 * k] = v[0][k];
            out[3 * k + 1] = v[1][k];
            out[3 * k + 2] = v[2][k];
        }
    }
}

void NormalRow(const RowJob &j) {
    // row[k] is column x0 − 1 + k of the middle row: the left neighbours
    // start at row, the right ones at row + 2; the edges wrap or repeat.
    float row[kRun + 2], c[3][kRun];
    for (int32_t at = 0; at < j.w; at += kRun) {
        const int32_t n = std::min(kRun, j.w - at);
        const int64_t x0 = int64_t(j.x0) + at;
        const int64_t from = std::max<int64_t>(x0 - 1, 0),
                      to = std::min<int64_t>(x0 + n + 1, j.width);
        std::memcpy(row + (from - (x0 - 1)), j.mid + from, sizeof(float) * size_t(to - from));
        if (x0 == 0)
            row[0] = j.mid[Neighbour(-1, j.width, j.wrap)];
        if (x0 + n == j.width)
            row[n + 1] = j.mid[Neighbour(j.width, j.width, j.wrap)];
        UnitNormals(j, row, row + 2, j.up + x0, j.down + x0, n, c);
        Store(j, c, at, n);
    }
}

int32_t Check(const Q32NormalRequest &q) {
    if (q.size < sizeof(Q32NormalRequest) || !q.heights)
        return Q32_ERR_BAD_REQUEST;
    if (const int32_t error = q32::CheckExtent(q.width, q.height, q.x, q.y, q.w, q.h))
        return error;
    if (q32::ShortRows(q.heights, q.heightStride, 4 * int64_t(q.width)) ||
        q32::ShortRows(q.rgb, q.rgbStride, 3 * int64_t(q.w)) ||
        q32::ShortRows(q.rgb16, q.rgb16Stride, 6 * int64_t(q.w)))
        return Q32_ERR_BAD_STRIDE;
    if (!std::isfinite(q.strength))
        return Q32_ERR_BAD_STRENGTH;
    return 0;
}

} // namespace

extern "C" int32_t Q32CALL q32NormalMap(Q32NormalRequest *request) {
    if (!request)
        return 0;
    Q32NormalRequest &q = *request;
    if ((q.error = Check(q)) != 0)
        return 0;
    const bool wrap = (q.flags & Q32_NORMAL_WRAP) != 0;
    RowJob j{};
    j.width = q.width;
    j.x0 = q.x;
    j.w = q.w;
    j.wrap = wrap;
    j.half = q.strength * 0.5f;
    j.ySign = (q.flags & Q32_NORMAL_Y_DOWN) ? -1.0f : 1.0f;
    for (int32_t r = 0; r < q.h; ++r) {
        const int64_t y = int64_t(q.y) + r;
        j.up = HeightRow(q, Neighbour(y - 1, q.height, wrap));
        j.mid = HeightRow(q, int32_t(y));
        j.down = HeightRow(q, Neighbour(y + 1, q.height, wrap));
        j.rgb = q.rgb ? q.rgb + ptrdiff_t(r) * q.rgbStride : nullptr;
        j.rgb16 = q.rgb16 ? reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(q.rgb16) +
                                                         ptrdiff_t(r) * q.rgb16Stride)
                          : nullptr;
        NormalRow(j);
    }
    return 1;
}
