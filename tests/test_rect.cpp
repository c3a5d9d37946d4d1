// Rectangles of a texture (q32ext.h) against the full render: random
// rectangles and a tiling rendered on eight threads give the bytes of
// q32GenerateTexture, index bytes and heights included; the refusals; seeds.
#include "q32ext.h"
#include "render_support.h"

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

using q32test::Image;
using q32test::Record;

namespace {

// Selects the mask MaskBytes builds; with kNoMask the request carries a null mask.
enum Mask { kNoMask, kChecker, kSparse };

// One render setup, run through every RectCases test; the name becomes part of the test's name.
struct Case {
    const char *name;
    int32_t params[14]; // the record's fourteen words
    int32_t width, height;
    Mask mask;
};

// betterQuality, noiseType, xSize, ySize, coorType, shift, amplitude, hiFreq,
// dnoiseFact, dnoiseBias, xyzCoor, maxRandom, hue, backImage
const Case kCases[] = {
    {"default_emboss", {1, 3, 1, 1, 1, 50, 0, 2, 0, 0, 50, 40, 40, 9}, 37, 23, kNoMask},
    {"default_emboss_masked", {1, 3, 1, 1, 1, 50, 0, 2, 0, 0, 50, 40, 40, 9}, 37, 23, kChecker},
    {"emboss_cells", {1, 3, 4, 3, 1, 50, 100, 2, 0, 0, 50, 40, 40, 0}, 61, 47, kNoMask},
    {"emboss_cells_masked", {1, 3, 4, 3, 1, 50, 100, 2, 0, 0, 17, 40, 40, 0}, 61, 47, kSparse},
    {"emboss_pattern_wide", {0, 3, 5, 2, 1, 50, 50, 3, 0, 0, 9, 6, 0, 14}, 4097, 3, kNoMask},
    {"emboss_pattern_masked", {0, 3, 3, 3, 1, 50, 80, 1, 0, 0, 9, 5, 0, 4}, 50, 41, kChecker},
    {"emboss_far_neighbours", {0, 3, 1, 1, 1, 50, 90, 1000, 0, 0, 3, 7, 0, 12}, 33, 21, kSparse},
    {"emboss_backwards", {0, 3, 2, 1, 1, 50, 60, -2, 0, 0, 3, 9, 0, 5}, 29, 19, kChecker},
    {"emboss_flat", {0, 3, 6, 7, 1, 50, 120, 0, 0, 0, 3, 9, 0, 0}, 40, 40, kNoMask},
    {"emboss_zero_step", {0, 3, 0, 0, 1, 50, 60, 2, 0, 0, 3, 9, 0, 16}, 24, 18, kNoMask},
    {"emboss_flat_cells", {0, 3, 3, 2, 1, 50, 0, 2, 0, 0, 3, 5, 0, 3}, 43, 29, kChecker},
    {"emboss_flat_plain", {0, 3, 1, 1, 1, 50, 0, 3, 0, 0, 3, 9, 0, 0}, 31, 17, kNoMask},
    {"emboss_long_period", {0, 3, 1, 1, 1, 50, 70, 2, 0, 0, 3, 2000, 0, 6}, 50, 30, kSparse},
    {"emboss_wide_tile", {0, 3, 2, 1, 1, 50, 70, 2, 0, 0, 3, 500, 0, 1}, 1200, 9, kNoMask},
    {"emboss_one_pixel", {0, 3, 3, 2, 1, 50, 60, 2, 0, 0, 3, 9, 0, 9}, 1, 1, kNoMask},
    {"gradient_pattern", {1, 0, 3, 2, 1, 50, 0, 2, 0, 0, 50, 7, 40, 5}, 100, 50, kChecker},
    {"diff_coor3", {1, 1, 4, 4, 3, 50, 100, 3, 30, 10, 50, 5, 200, 0}, 45, 33, kNoMask},
    {"turbulence_coor4", {1, 2, 8, 8, 4, 50, 120, 4, 0, 0, 50, 8, 20, 0}, 200, 130, kSparse},
    {"turbulence_no_tile", {0, 2, 0, 3, 1, 40, 150, 3, 0, 0, 50, 6, 0, 0}, 30, 20, kNoMask},
    {"turbulence_full_tile", {1, 2, 16, 16, 1, 50, 100, 8, 0, 0, 37, 256, 0, 0}, 300, 200, kNoMask},
    {"gradient_coor2", {1, 0, 2, 3, 2, 50, 0, 2, 0, 0, 30, 9, 90, 16}, 64, 64, kChecker},
    {"turbulence_tall", {1, 2, 1, 1, 1, 50, 100, 2, 0, 0, 50, 3, 0, 7}, 3, 4097, kNoMask},
};

std::vector<uint8_t> MaskBytes(Mask kind, int32_t w, int32_t h) {
    std::vector<uint8_t> m(size_t(w) * size_t(h), 255);
    // The fixed seed gives the same sparse mask on each call, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The checker has cells of 3 × 2 pixels: x = 0 to 2 in row 0 gives 0, x = 3 to 5 gives
            // 255. The sparse mask sets about a quarter of its pixels to 0 and the rest to
            // anything from 1 to 255, so nonzero values other than 255 are tried as well.
            uint8_t &b = m[size_t(y) * size_t(w) + size_t(x)];
            if (kind == kChecker)
                b = (x / 3 + y / 2) % 2 ? 255 : 0;
            else if (kind == kSparse)
                b = rng() % 4 == 0 ? 0 : uint8_t(1 + rng() % 255);
        }
    return m;
}

// The full render of a case: colours and index bytes.
struct Full {
    // The mask stays empty for a case without one, and RectRequest turns that into a null pointer.
    std::vector<uint8_t> rgb, index, mask;
};

Full RenderFull(const Record &rec, const Case &c) {
    Full f;
    // The mask image is always created, but its handle enters the request only when the case asks
    // for a mask.
    Image dest(24, c.width, c.height), index(8, c.width, c.height), mask(8, c.width, c.height);
    GenerateRequest req = q32test::Request(rec.td, &dest.h);
    req.index = &index.h;
    if (c.mask != kNoMask) {
        f.mask = MaskBytes(c.mask, c.width, c.height);
        mask.Fill(f.mask);
        req.mask = mask.h;
    }
    EXPECT_EQ(q32GenerateTexture(req), 1);
    f.rgb = dest.Pixels();
    f.index = index.Pixels();
    return f;
}

// A rectangle's outputs, with rows padded so that strides are tested too.
struct Out {
    int32_t w, h;
    std::vector<uint8_t> rgb, index;
    std::vector<float> heights;
    // All three strides count bytes, also the one for the float heights, which is why indexing
    // heights divides by 4.
    ptrdiff_t rgbStride, indexStride, heightStride;
    Out(int32_t w_, int32_t h_) : w(w_), h(h_) {
        // For w = 37 the strides are 116, 40 and 152 bytes. The height stride stays a multiple of
        // 4 so that every row of floats is aligned.
        rgbStride = 3 * ptrdiff_t(w) + 5;
        indexStride = ptrdiff_t(w) + 3;
        heightStride = 4 * (ptrdiff_t(w) + 1);
        // The fills mark what was not written. For heights, -1 lies outside the valid range, so
        // Matches rejects a pixel the render skipped.
        rgb.assign(size_t(rgbStride) * size_t(h), 0xAB);
        index.assign(size_t(indexStride) * size_t(h), 0xAB);
        heights.assign(size_t(heightStride / 4) * size_t(h), -1.0f);
    }
};

// The output pointers are passed apart from out, which supplies just the size and the strides.
// That lets the tile test aim a small rectangle into the middle of a larger buffer.
Q32RectRequest RectRequest(const Record &rec, const Case &c, const Full &full, int32_t x, int32_t y,
                           Out &out, uint8_t *rgb, uint8_t *index, float *heights) {
    Q32RectRequest q{};
    // The size field has to be set before the call; a request with size 0 is refused.
    q.size = sizeof q;
    q.data = rec.td;
    q.width = c.width;
    q.height = c.height;
    q.x = x;
    q.y = y;
    // The rectangle's size, as opposed to width and height above, which describe the whole
    // texture.
    q.w = out.w;
    q.h = out.h;
    // The mask covers the whole texture, not the rectangle: it starts at pixel (0, 0) and its
    // stride is the texture's width, whatever x and y are.
    q.mask = full.mask.empty() ? nullptr : full.mask.data();
    q.maskStride = c.width;
    q.rgb = rgb;
    q.rgbStride = out.rgbStride;
    q.index = index;
    q.indexStride = out.indexStride;
    q.heights = heights;
    q.heightStride = out.heightStride;
    return q;
}

// Every pixel of out (at x, y) against the full render; false at the first
// difference, which goes into the message.
bool Matches(const Case &c, const Full &full, const Out &out, int32_t x0, int32_t y0,
             std::string &why) {
    for (int32_t r = 0; r < out.h; ++r)
        for (int32_t i = 0; i < out.w; ++i) {
            // Position in the full render, whose rows have no padding; the two lines below address
            // the same pixel in the padded rectangle.
            const size_t at = size_t(y0 + r) * size_t(c.width) + size_t(x0 + i);
            const uint8_t *px = &out.rgb[size_t(r) * size_t(out.rgbStride) + 3 * size_t(i)];
            const uint8_t idx = out.index[size_t(r) * size_t(out.indexStride) + size_t(i)];
            const float f = out.heights[size_t(r) * size_t(out.heightStride / 4) + size_t(i)];
            // The height ties in with the index byte: it must lie in [0, 1), and 256 times it, cut
            // to an integer, must be the index. A height of 0.5 belongs to index 128.
            const bool ok = std::memcmp(px, &full.rgb[3 * at], 3) == 0 && idx == full.index[at] &&
                            f >= 0.0f && f < 1.0f && int32_t(f * 256.0f) == idx;
            if (!ok) {
                why = "pixel (" + std::to_string(x0 + i) + ", " + std::to_string(y0 + r) +
                      "): rgb " + std::to_string(px[0]) + "," + std::to_string(px[1]) + "," +
                      std::to_string(px[2]) + " want " + std::to_string(full.rgb[3 * at]) + "," +
                      std::to_string(full.rgb[3 * at + 1]) + "," +
                      std::to_string(full.rgb[3 * at + 2]) + "; index " + std::to_string(idx) +
                      " want " + std::to_string(full.index[at]) + "; height " + std::to_string(f);
                return false;
            }
        }
    return true;
}

class RectCases : public ::testing::TestWithParam<Case> {
  protected:
    // Loads the case's fourteen words into a fresh record; the keys remain the ones the record was
    // created with.
    void SetUp() override { q32test::SetParams(rec.td, GetParam().params); }
    Record rec;
};

TEST_P(RectCases, RandomRectanglesEqualTheFullRender) {
    const Case &c = GetParam();
    const Full full = RenderFull(rec, c);
    // Seeded from the image size, so each case draws the same rectangles on every run.
    std::mt19937 rng(uint32_t(c.width * 131 + c.height));
    for (int n = 0; n < 12; ++n) {
        // The whole image first, then rectangles of any size at any place.
        const int32_t w = n == 0 ? c.width : int32_t(1 + rng() % uint32_t(c.width));
        const int32_t h = n == 0 ? c.height : int32_t(1 + rng() % uint32_t(c.height));
        // The size is drawn first and the position from what is left, so the rectangle always
        // fits. In a 37-pixel width with w = 30, x runs from 0 to 7.
        const int32_t x = n == 0 ? 0 : int32_t(rng() % uint32_t(c.width - w + 1));
        const int32_t y = n == 0 ? 0 : int32_t(rng() % uint32_t(c.height - h + 1));
        Out out(w, h);
        uint8_t table[768] = {};
        Q32RectRequest q = RectRequest(rec, c, full, x, y, out, out.rgb.data(), out.index.data(),
                                       out.heights.data());
        q.colorTableOut = table;
        ASSERT_EQ(q32RenderRect(&q), 1) << q32ErrorText(q.error);
        EXPECT_EQ(q.error, 0);
        std::string why;
        EXPECT_TRUE(Matches(c, full, out, x, y, why))
            << "rectangle " << x << "," << y << " " << w << "x" << h << ": " << why;
        uint8_t want[768];
        // The table a rectangle delivers must be the one built from the record's keys and hue
        // alone, independent of the rectangle's place.
        q32Get256ColorTable(rec->colorCount, rec->colors, rec->hue, 0, want);
        EXPECT_EQ(std::memcmp(table, want, 768), 0);
    }
}

TEST_P(RectCases, TilesOnEightThreadsEqualTheFullRender) {
    const Case &c = GetParam();
    const Full full = RenderFull(rec, c);
    Out out(c.width, c.height);
    // 17 and 13 rarely divide the image sizes, so the last column and row of tiles are usually
    // narrower.
    const int32_t tw = 17, th = 13;
    std::vector<std::pair<int32_t, int32_t>> tiles;
    for (int32_t y = 0; y < c.height; y += th)
        for (int32_t x = 0; x < c.width; x += tw)
            tiles.emplace_back(x, y);
    // One counter per thread, so no lock is needed; the counts are checked after the join, on the
    // main thread.
    std::vector<int32_t> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes tiles t, t + 8, t + 16 and so on, so each tile is rendered by exactly
            // one thread.
            for (size_t k = size_t(t); k < tiles.size(); k += 8) {
                const auto [x, y] = tiles[k];
                // Only the size of part matters; its own buffers stay unused.
                Out part(std::min(tw, c.width - x), std::min(th, c.height - y));
                // The strides of the large image replace the part's own, because the tile is
                // written straight into out.
                part.rgbStride = out.rgbStride;
                part.indexStride = out.indexStride;
                part.heightStride = out.heightStride;
                const size_t row = size_t(y);
                // The pointers address the tile's first pixel in out. Tiles do not overlap, so the
                // threads write separate bytes, while the record and the mask are shared and read
                // by all of them.
                Q32RectRequest q = RectRequest(
                    rec, c, full, x, y, part, &out.rgb[row * size_t(out.rgbStride) + 3 * size_t(x)],
                    &out.index[row * size_t(out.indexStride) + size_t(x)],
                    &out.heights[row * size_t(out.heightStride / 4) + size_t(x)]);
                if (!q32RenderRect(&q))
                    ++failures[size_t(t)];
            }
        });
    // All threads must have ended before failures and out are read.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int32_t>(8, 0));
    std::string why;
    EXPECT_TRUE(Matches(c, full, out, 0, 0, why)) << why;
}

// GoogleTest needs unique names of letters, digits and underscores, a rule for anyone adding a
// case.
INSTANTIATE_TEST_SUITE_P(Records, RectCases, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- refusals ----------------------------------------------------------------

TEST(RectRefusals, EachGivesItsCodeAndWritesNothing) {
    Record rec;
    // Sized for the 4 × 4 rectangle of the base request: 48 colour bytes, 16 index bytes and a
    // full table.
    uint8_t rgb[3 * 16], index[16], table[768];
    struct Row {
        const char *what;
        // Spoils one aspect of a valid request or of its record, so the expected code has a single
        // cause.
        std::function<void(Q32RectRequest &, TextureData &)> change;
        int32_t code;
    };
    const Row rows[] = {
        {"size 0", [](Q32RectRequest &q, TextureData &) { q.size = 0; }, Q32_ERR_BAD_REQUEST},
        {"no record", [](Q32RectRequest &q, TextureData &) { q.data = nullptr; },
         Q32_ERR_BAD_REQUEST},
        {"width 0", [](Q32RectRequest &q, TextureData &) { q.width = 0; }, Q32_ERR_BAD_RECT},
        {"w 0", [](Q32RectRequest &q, TextureData &) { q.w = 0; }, Q32_ERR_BAD_RECT},
        {"x negative", [](Q32RectRequest &q, TextureData &) { q.x = -1; }, Q32_ERR_BAD_RECT},
        {"past the right", [](Q32RectRequest &q, TextureData &) { q.x = 5; }, Q32_ERR_BAD_RECT},
        {"past the bottom", [](Q32RectRequest &q, TextureData &) { q.y = 1; }, Q32_ERR_BAD_RECT},
        {"x + w overflows",
         [](Q32RectRequest &q, TextureData &) {
             // INT32_MAX + 4 does not fit in 32 bits; a wrapped sum would be negative and seem to
             // lie inside the width.
             q.x = INT32_MAX;
             q.width = INT32_MAX;
         },
         Q32_ERR_BAD_RECT},
        {"beyond the image limit",
         [](Q32RectRequest &q, TextureData &) {
             // 800 million pixels. The rectangle is still 4 × 4, so the limit applies to the whole
             // texture and not to the part rendered.
             q.width = 40000;
             q.height = 20000;
         },
         Q32_ERR_TOO_LARGE},
        {"short rgb rows", [](Q32RectRequest &q, TextureData &) { q.rgbStride = 3 * 4 - 1; },
         Q32_ERR_BAD_STRIDE},
        {"negative stride", [](Q32RectRequest &q, TextureData &) { q.indexStride = -4; },
         Q32_ERR_BAD_STRIDE},
        {"short mask rows",
         [](Q32RectRequest &q, TextureData &) {
             // Static, because the request is used after this function has returned.
             static const uint8_t mask[64] = {};
             q.mask = mask;
             // One less than the texture's width of 8, although it would be enough for the
             // rectangle's 4 pixels.
             q.maskStride = 7;
         },
         Q32_ERR_BAD_STRIDE},
        {"no keys", [](Q32RectRequest &, TextureData &td) { td.colorCount = 0; }, Q32_ERR_NO_KEYS},
        {"short keys", [](Q32RectRequest &, TextureData &td) { td.colorCount = 1000; },
         Q32_ERR_SHORT_KEYS},
        {"negative size", [](Q32RectRequest &, TextureData &td) { td.ySize = -1; },
         Q32_ERR_NEGATIVE_SIZE},
        {"period 0",
         [](Q32RectRequest &, TextureData &td) {
             td.noiseType = 2;
             td.maxRandom = 0;
         },
         Q32_ERR_BAD_PERIOD},
        {"tile beyond 32 bits",
         [](Q32RectRequest &, TextureData &td) {
             // 40000 · 65534 is 2,621,360,000, more than INT32_MAX, while each factor alone is
             // acceptable.
             td.noiseType = 0;
             td.maxRandom = 65534;
             td.xSize = 40000;
         },
         Q32_ERR_TILE_TOO_LARGE},
    };
    for (const Row &row : rows) {
        // A shallow copy: the changes stay out of rec, but the key array is the same one. A count
        // of 1000 therefore claims more keys than the array holds.
        TextureData td = *rec.td;
        Q32RectRequest q{};
        q.size = sizeof q;
        q.data = &td;
        // The 4 × 4 rectangle sits at (0, 0) of an 8 × 4 texture, so x = 5 reaches column 9 and y
        // = 1 reaches row 5, both past the edge.
        q.width = 8;
        q.height = 4;
        q.w = 4;
        q.h = 4;
        q.rgb = rgb;
        q.rgbStride = 12;
        q.index = index;
        q.indexStride = 4;
        q.colorTableOut = table;
        // Applied last, so that the base values above do not overwrite the change.
        row.change(q, td);
        std::memset(rgb, 0xAB, sizeof rgb);
        std::memset(index, 0xAB, sizeof index);
        std::memset(table, 0xAB, sizeof table);
        EXPECT_EQ(q32RenderRect(&q), 0) << row.what;
        EXPECT_EQ(q.error, row.code) << row.what;
        // Every refusal needs a text of its own; the fallback is reserved for codes that do not
        // exist.
        EXPECT_STRNE(q32ErrorText(q.error), "unknown error") << row.what;
        const bool untouched =
            std::all_of(rgb, rgb + sizeof rgb, [](uint8_t b) { return b == 0xAB; }) &&
            std::all_of(index, index + 16, [](uint8_t b) { return b == 0xAB; }) &&
            std::all_of(table, table + 768, [](uint8_t b) { return b == 0xAB; });
        EXPECT_TRUE(untouched) << row.what;
    }
    EXPECT_EQ(q32RenderRect(nullptr), 0);
    EXPECT_STREQ(q32ErrorText(12345), "unknown error");
}

TEST(RectRefusals, MemoryRunningOutWritesNothing) {
    Q32_REQUIRE_ALLOC_HOOK();
    Record rec;
    rec->noiseType = 2;
    uint8_t rgb[3 * 64];
    // Fails the first to fourth allocation in turn, so each stage reached so far has to be
    // released again.
    for (int n = 1; n <= 4; ++n) {
        Q32RectRequest q{};
        q.size = sizeof q;
        q.data = rec.td;
        q.width = q.height = q.w = q.h = 8;
        q.rgb = rgb;
        q.rgbStride = 24;
        std::memset(rgb, 0xAB, sizeof rgb);
        const long live = q32test::LiveBlocks();
        q32test::FailAllocation(n);
        const int32_t result = q32RenderRect(&q);
        // Disarmed right after the call, so that the checks that follow can allocate.
        q32test::FailAllocation(0);
        EXPECT_EQ(q32test::LiveBlocks(), live) << n;
        // A success means that the render finished before its n-th allocation, so there is no
        // failure to check.
        if (result)
            continue; // fewer allocations than n
        EXPECT_EQ(q.error, Q32_ERR_NO_MEMORY) << n;
        EXPECT_TRUE(std::all_of(rgb, rgb + sizeof rgb, [](uint8_t b) { return b == 0xAB; })) << n;
    }
}

// ---- progress ----------------------------------------------------------------

TEST(RectProgress, ReportsRiseAndACancelStops) {
    Record rec;
    rec->noiseType = 2;
    std::vector<uint8_t> rgb(3 * 40 * 50);
    // With 0 the render runs to its end; with 3 the recorder cancels at the third step.
    for (int cancelAt : {0, 3}) {
        q32test::Recorder recorder;
        recorder.cancelAt = cancelAt;
        const ProgressHook hook = recorder.Hook(0, 100);
        Q32RectRequest q{};
        q.size = sizeof q;
        q.data = rec.td;
        q.width = 100;
        q.height = 100;
        q.x = 10;
        q.y = 20;
        q.w = 40;
        q.h = 50;
        q.rgb = rgb.data();
        q.rgbStride = 120;
        q.hook = &hook;
        const int32_t result = q32RenderRect(&q);
        const std::vector<int32_t> steps = recorder.Codes(Q32_PROGRESS_STEP);
        ASSERT_FALSE(steps.empty());
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        // Begin and end are reported exactly once each, also when the render is cancelled.
        EXPECT_EQ(recorder.Codes(Q32_PROGRESS_BEGIN), std::vector<int32_t>{0});
        EXPECT_EQ(recorder.Codes(Q32_PROGRESS_END), std::vector<int32_t>{100});
        if (cancelAt) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(q.error, Q32_ERR_CANCELLED);
            // No further step may arrive after the one that cancelled.
            EXPECT_EQ(steps.size(), size_t(cancelAt));
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(steps.back(), 100);
        }
    }
}

// ---- seeds -------------------------------------------------------------------

uint64_t SeedHash(TextureData *td, uint32_t seed, int32_t w, int32_t h) {
    // Renders the texture as one rectangle with rows packed tight, so the hash covers pixel bytes
    // and no padding.
    std::vector<uint8_t> rgb(3 * size_t(w) * size_t(h));
    Q32RectRequest q{};
    q.size = sizeof q;
    q.data = td;
    q.width = q.w = w;
    q.height = q.h = h;
    q.seed = seed;
    q.rgb = rgb.data();
    q.rgbStride = 3 * w;
    EXPECT_EQ(q32RenderRect(&q), 1);
    return q32test::Fnv1a64(rgb);
}

TEST(RectSeeds, NoTwoOfTheFirstThousandRepeat) {
    Record rec;
    // Turbulence without a pattern at the shortest periods, and the emboss
    // grid: a seed must change the basis (or the draws), not a coordinate.
    const int32_t records[][14] = {
        {1, 2, 8, 8, 1, 50, 150, 3, 0, 0, 50, 2, 0, 0},
        {1, 2, 8, 8, 1, 50, 150, 3, 0, 0, 50, 3, 0, 0},
        {1, 0, 16, 16, 1, 50, 0, 2, 0, 0, 50, 8, 0, 0},
        {0, 3, 4, 4, 1, 50, 100, 2, 0, 0, 50, 40, 0, 0},
    };
    for (const auto &params : records) {
        q32test::SetParams(rec.td, params);
        // Holds one hash per distinct picture; a repeated picture adds nothing and leaves the set
        // short.
        std::set<uint64_t> seen;
        for (uint32_t seed = 1; seed <= 1000; ++seed)
            seen.insert(SeedHash(rec.td, seed, 32, 32));
        // Seed 0 joins the thousand others, hence the 1001 expected below.
        seen.insert(SeedHash(rec.td, 0, 32, 32));
        EXPECT_EQ(seen.size(), 1001u) << "maxRandom " << params[11];
    }
}

TEST(RectSeeds, SeedZeroIsTheRecordsOwnTexture) {
    Record rec;
    rec->noiseType = 2;
    rec->amplitude = 120;
    rec->xSize = rec->ySize = 8;
    Image dest(24, 64, 48);
    GenerateRequest req = q32test::Request(rec.td, &dest.h);
    ASSERT_EQ(q32GenerateTexture(req), 1);
    // Both sides hash packed 64 × 48 colour bytes, so equal hashes stand for equal pictures. Seed
    // 1 must differ, which shows that the seed has an effect on this record.
    EXPECT_EQ(SeedHash(rec.td, 0, 64, 48), q32test::Fnv1a64(dest.Pixels()));
    EXPECT_NE(SeedHash(rec.td, 1, 64, 48), q32test::Fnv1a64(dest.Pixels()));
}

} // namespace
