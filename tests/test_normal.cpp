// Normal maps from float heights (q32NormalMap) and index rows recoloured in
// the caller's memory (q32RecolourRows): flat and sloped heights, the Y
// conventions, wrapped differences that make a seamless texture's normal map
// tile, rectangles that equal the whole, the refusals, and the bits both
// builds must give.
#include "q32ext.h"
#include "render_support.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using q32test::Record;

namespace {

struct Heights {
    int32_t w = 0, h = 0;
    std::vector<float> v;
    Heights(int32_t width, int32_t height, const std::function<float(int32_t, int32_t)> &f)
        : w(width), h(height), v(size_t(width) * size_t(height)) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                v[size_t(y) * size_t(w) + size_t(x)] = f(x, y);
    }
    float At(int32_t x, int32_t y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
};

Q32NormalRequest Request(const Heights &hs, float strength, uint32_t flags) {
    Q32NormalRequest q{};
    q.size = sizeof q;
    q.heights = hs.v.data();
    q.heightStride = 4 * ptrdiff_t(hs.w);
    q.width = q.w = hs.w;
    q.height = q.h = hs.h;
    q.strength = strength;
    q.flags = flags;
    return q;
}

// The whole normal map, 8 bits (and 16 bits into rgb16 when given).
std::vector<uint8_t> Normals(const Heights &hs, float strength, uint32_t flags,
                             std::vector<uint16_t> *rgb16 = nullptr) {
    std::vector<uint8_t> rgb(3 * hs.v.size());
    Q32NormalRequest q = Request(hs, strength, flags);
    q.rgb = rgb.data();
    q.rgbStride = 3 * ptrdiff_t(hs.w);
    if (rgb16) {
        rgb16->assign(3 * hs.v.size(), 0);
        q.rgb16 = rgb16->data();
        q.rgb16Stride = 6 * ptrdiff_t(hs.w);
    }
    EXPECT_EQ(q32NormalMap(&q), 1) << q32ErrorText(q.error);
    return rgb;
}

// Component c of pixel (x, y) back in −1 … 1.
double Component(const std::vector<uint8_t> &rgb, int32_t w, int32_t x, int32_t y, int c) {
    return rgb[3 * (size_t(y) * size_t(w) + size_t(x)) + size_t(c)] / 255.0 * 2.0 - 1.0;
}

TEST(NormalMap, FlatHeightsFaceStraightOut) {
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        const Heights flat(5, 4, [](int32_t, int32_t) { return 0.3f; });
        std::vector<uint16_t> deep;
        const std::vector<uint8_t> rgb = Normals(flat, 25.0f, flags, &deep);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            EXPECT_EQ(rgb[i], 128);
            EXPECT_EQ(rgb[i + 1], 128);
            EXPECT_EQ(rgb[i + 2], 255);
            EXPECT_EQ(deep[i], 32768);
            EXPECT_EQ(deep[i + 1], 32768);
            EXPECT_EQ(deep[i + 2], 65535);
        }
    }
}

TEST(NormalMap, ARampTiltsByItsSlope) {
    // Heights rising 1/64 a pixel to the right, then down the image: the
    // surface of strength 32 rises 0.5 a pixel, a normal of (∓0.5, 0, 1) /
    // |…| inside; at a clamped edge the difference spans one pixel, not two.
    const double inside = 0.5 / std::sqrt(1.25), edge = 0.25 / std::sqrt(1.0625);
    const Heights across(8, 3, [](int32_t x, int32_t) { return float(x) / 64.0f; });
    const std::vector<uint8_t> a = Normals(across, 32.0f, 0);
    for (int32_t y = 0; y < 3; ++y) {
        EXPECT_NEAR(Component(a, 8, 3, y, 0), -inside, 1.0 / 255);
        EXPECT_NEAR(Component(a, 8, 3, y, 2), 1.0 / std::sqrt(1.25), 1.0 / 255);
        EXPECT_EQ(a[3 * (size_t(y) * 8 + 3) + 1], 128);
        EXPECT_NEAR(Component(a, 8, 0, y, 0), -edge, 1.0 / 255);
        EXPECT_NEAR(Component(a, 8, 7, y, 0), -edge, 1.0 / 255);
    }
    // Wrapped, the ramp falls from 7/64 back to 0 across the edge.
    const std::vector<uint8_t> wrapped = Normals(across, 32.0f, Q32_NORMAL_WRAP);
    EXPECT_GT(Component(wrapped, 8, 0, 1, 0), 0.5);
    // Down the image: green grows (OpenGL) or falls (DirectX) with the slope.
    const Heights down(3, 8, [](int32_t, int32_t y) { return float(y) / 64.0f; });
    const std::vector<uint8_t> up = Normals(down, 32.0f, 0);
    const std::vector<uint8_t> dx = Normals(down, 32.0f, Q32_NORMAL_Y_DOWN);
    EXPECT_NEAR(Component(up, 3, 1, 4, 1), inside, 1.0 / 255);
    EXPECT_NEAR(Component(dx, 3, 1, 4, 1), -inside, 1.0 / 255);
    EXPECT_EQ(up[3 * (4 * 3 + 1)], 128);
    // A bump's left side faces left (red below 128), its right side right.
    const Heights bump(9, 9, [](int32_t x, int32_t y) {
        return float(std::exp(-((x - 4) * (x - 4) + (y - 4) * (y - 4)) / 4.0));
    });
    const std::vector<uint8_t> b = Normals(bump, 4.0f, 0);
    EXPECT_LT(b[3 * (4 * 9 + 2)], 128);
    EXPECT_GT(b[3 * (4 * 9 + 6)], 128);
    EXPECT_GT(b[3 * (2 * 9 + 4) + 1], 128); // above the top: faces up the image
}

// Heights of the q32RenderRect rectangle (0, 0, w, h) of a w × h texture.
Heights Rendered(TextureData *td, int32_t w, int32_t h) {
    Heights hs(w, h, [](int32_t, int32_t) { return 0.0f; });
    Q32RectRequest q{};
    q.size = sizeof q;
    q.data = td;
    q.width = q.w = w;
    q.height = q.h = h;
    q.heights = hs.v.data();
    q.heightStride = 4 * ptrdiff_t(w);
    EXPECT_EQ(q32RenderRect(&q), 1) << q32ErrorText(q.error);
    return hs;
}

TEST(NormalMap, ASeamlessTexturesNormalMapTiles) {
    // One tile of 64 × 48, wrapped, tiled 2 × 2, is the normal map of two
    // tiles a side: the step across the wrap is a step inside.
    Record rec;
    const int32_t params[14] = {1, 2, 8, 6, 1, 50, 120, 3, 0, 0, 50, 8, 0, 0};
    q32test::SetParams(rec.td, params);
    const Heights tile = Rendered(rec.td, 64, 48), big = Rendered(rec.td, 128, 96);
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 128; ++x)
            ASSERT_EQ(big.At(x, y), tile.At(x % 64, y % 48));
    const std::vector<uint8_t> t = Normals(tile, 12.0f, Q32_NORMAL_WRAP);
    const std::vector<uint8_t> wrapped = Normals(big, 12.0f, Q32_NORMAL_WRAP);
    const std::vector<uint8_t> clamped = Normals(big, 12.0f, 0);
    int differ = 0;
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 128; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint8_t want = t[3 * (size_t(y % 48) * 64 + size_t(x % 64)) + size_t(c)];
                ASSERT_EQ(wrapped[3 * (size_t(y) * 128 + size_t(x)) + size_t(c)], want);
                const bool inside = x > 0 && y > 0 && x < 127 && y < 95;
                const uint8_t got = clamped[3 * (size_t(y) * 128 + size_t(x)) + size_t(c)];
                if (inside) {
                    ASSERT_EQ(got, want);
                }
                differ += !inside && got != want;
            }
    EXPECT_GT(differ, 0); // clamped, the border sees no neighbour across
    // Both builds give these bits (16 bits too).
    std::vector<uint16_t> deep;
    Normals(tile, 12.0f, Q32_NORMAL_WRAP | Q32_NORMAL_Y_DOWN, &deep);
    std::vector<uint8_t> deepBytes(deep.size() * 2);
    for (size_t i = 0; i < deep.size(); ++i) {
        deepBytes[2 * i] = uint8_t(deep[i] >> 8);
        deepBytes[2 * i + 1] = uint8_t(deep[i]);
    }
    EXPECT_EQ(q32test::Fnv1a64(t), 0x81cdb0a10533392aull);
    EXPECT_EQ(q32test::Fnv1a64(deepBytes), 0x3914a95581663d29ull);
}

TEST(NormalMap, RectanglesEqualTheWholeMap) {
    std::mt19937 rng(3);
    const Heights hs(37, 29, [&](int32_t, int32_t) { return float(rng() % 1000) / 1000.0f; });
    for (uint32_t flags : {0u, 1u, 3u}) {
        const std::vector<uint8_t> whole = Normals(hs, 7.5f, flags);
        for (int i = 0; i < 40; ++i) {
            Q32NormalRequest q = Request(hs, 7.5f, flags);
            q.x = int32_t(rng() % 37);
            q.y = int32_t(rng() % 29);
            q.w = 1 + int32_t(rng() % uint32_t(37 - q.x));
            q.h = 1 + int32_t(rng() % uint32_t(29 - q.y));
            std::vector<uint8_t> rgb(size_t(q.h) * 200, 0);
            q.rgb = rgb.data();
            q.rgbStride = 200;
            ASSERT_EQ(q32NormalMap(&q), 1);
            for (int32_t y = 0; y < q.h; ++y)
                for (int32_t k = 0; k < 3 * q.w; ++k)
                    ASSERT_EQ(rgb[size_t(y) * 200 + size_t(k)],
                              whole[3 * (size_t(q.y + y) * 37 + size_t(q.x)) + size_t(k)]);
        }
    }
}

TEST(NormalMap, RefusalsWriteNothing) {
    const Heights hs(4, 4, [](int32_t x, int32_t) { return float(x) / 8.0f; });
    const struct {
        const char *what;
        std::function<void(Q32NormalRequest &)> change;
        int32_t error;
    } rows[] = {
        {"size", [](Q32NormalRequest &q) { q.size = 8; }, Q32_ERR_BAD_REQUEST},
        {"no heights", [](Q32NormalRequest &q) { q.heights = nullptr; }, Q32_ERR_BAD_REQUEST},
        {"outside", [](Q32NormalRequest &q) { q.x = 1; }, Q32_ERR_BAD_RECT},
        {"empty", [](Q32NormalRequest &q) { q.h = 0; }, Q32_ERR_BAD_RECT},
        {"huge",
         [](Q32NormalRequest &q) {
             q.width = q.height = 30000;
             q.heightStride = 4 * 30000;
         },
         Q32_ERR_TOO_LARGE},
        {"short heights", [](Q32NormalRequest &q) { q.heightStride = 12; }, Q32_ERR_BAD_STRIDE},
        {"short rows", [](Q32NormalRequest &q) { q.rgbStride = 11; }, Q32_ERR_BAD_STRIDE},
        {"negative", [](Q32NormalRequest &q) { q.rgbStride = -12; }, Q32_ERR_BAD_STRIDE},
        {"NaN strength",
         [](Q32NormalRequest &q) { q.strength = std::numeric_limits<float>::quiet_NaN(); },
         Q32_ERR_BAD_STRENGTH},
    };
    for (const auto &row : rows) {
        std::vector<uint8_t> rgb(48, 7);
        Q32NormalRequest q = Request(hs, 2.0f, 0);
        q.rgb = rgb.data();
        q.rgbStride = 12;
        row.change(q);
        EXPECT_EQ(q32NormalMap(&q), 0) << row.what;
        EXPECT_EQ(q.error, row.error) << row.what;
        EXPECT_EQ(rgb, std::vector<uint8_t>(48, 7)) << row.what;
        EXPECT_STRNE(q32ErrorText(q.error), "unknown error");
    }
    EXPECT_EQ(q32NormalMap(nullptr), 0);
    // Heights that are not numbers give 0 where they reach, never a crash.
    Heights bad = hs;
    bad.v[5] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> rgb = Normals(bad, 2.0f, 0);
    for (size_t reached : {1, 4, 6, 9}) // its neighbours above, left, right, below
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(rgb[3 * reached + c], 0) << reached;
    EXPECT_GT(rgb[3 * 5 + 2], 128); // its own differences do not take it
    EXPECT_GT(rgb[3 * 15 + 2], 128);
}

TEST(RecolourRows, MapsAsTheExportDoes) {
    // A band of rows with strides, against q32ReGenerateTexture of the
    // same bytes through a table of its own.
    std::mt19937 rng(5);
    const int32_t w = 301, h = 7;
    std::vector<uint8_t> table(768), index(size_t(w + 5) * h);
    for (uint8_t &b : table)
        b = uint8_t(rng());
    for (uint8_t &b : index)
        b = uint8_t(rng());
    q32test::Image src(8, w + 5, h), dst(24, w + 5, h);
    src.Fill(index);
    RecolourRequest req{};
    req.mode = Q32_RECOLOUR_TABLE;
    req.dest = dst.h;
    req.source = src.h;
    req.choice = reinterpret_cast<uintptr_t>(table.data());
    ASSERT_EQ(q32ReGenerateTexture(req), 1);
    const std::vector<uint8_t> want = dst.Pixels();

    std::vector<uint8_t> rgb(size_t(h) * 1000, 9);
    Q32RecolourRowsRequest q{};
    q.size = sizeof q;
    q.index = index.data();
    q.indexStride = w + 5;
    q.w = w;
    q.h = h;
    q.table = table.data();
    q.rgb = rgb.data();
    q.rgbStride = 1000;
    ASSERT_EQ(q32RecolourRows(&q), 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t k = 0; k < 3 * w; ++k)
            ASSERT_EQ(rgb[size_t(y) * 1000 + size_t(k)], want[size_t(y) * 3 * (w + 5) + size_t(k)]);
        EXPECT_EQ(rgb[size_t(y) * 1000 + 3 * size_t(w)], 9); // past the row: untouched
    }
    for (auto change : {+[](Q32RecolourRowsRequest &r) { r.table = nullptr; },
                        +[](Q32RecolourRowsRequest &r) { r.w = 0; },
                        +[](Q32RecolourRowsRequest &r) { r.rgbStride = 5; }}) {
        Q32RecolourRowsRequest bad = q;
        change(bad);
        EXPECT_EQ(q32RecolourRows(&bad), 0);
        EXPECT_NE(bad.error, 0);
    }
}

} // namespace
