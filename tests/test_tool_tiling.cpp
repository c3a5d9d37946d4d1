// The tool's table of pattern kinds that repeat with the tile, held against
// the library's patterns: a kind tiles when its value at the last column
// (row) of a tile equals its value at the first for every noise value, so
// that the noise, which repeats with the tile, carries across the edge.
#include "q32ext.h"
#include "q32texture.h"
#include "synth/pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Measures each kind over one tile: the largest difference between the first and last column, and
// between the first and last row, over a range of noise values. The table must agree both ways, so
// a kind that repeats but is not listed fails as well as the reverse.
TEST(ToolTiling, PatternsThatRepeatWithTheTile) {
    const int32_t xSize = 4, ySize = 3, period = 32; // a tile of 128 x 96
    const int32_t w = xSize * period, h = ySize * period;
    for (int32_t kind = 1; kind <= 16; ++kind) {
        double across = 0, down = 0;
        // 1/64 is exact in binary, so the sweep reaches 1.5 without rounding: 193 values from -1.5
        // to 1.5.
        for (double noise = -1.5; noise <= 1.5; noise += 1.0 / 64)
            for (int32_t i = 0; i < std::max(w, h); ++i) {
                auto value = [&](int32_t c, int32_t r) {
                    return q32::BackgroundPattern(kind, c, r, xSize, ySize, period, noise);
                };
                // i runs up to 127, along the longer side. All 128 columns are compared, but rows
                // only up to 95, hence the two guards.
                if (i < h)
                    across = std::max(across, std::fabs(value(0, i) - value(w - 1, i)));
                if (i < w)
                    down = std::max(down, std::fabs(value(i, 0) - value(i, h - 1)));
            }
        SCOPED_TRACE(kind);
        // Below a millionth of a grey level: the same value, rounded apart.
        EXPECT_EQ(q32preset::PatternTiles(kind), across < 1e-6 && down < 1e-6)
            << "largest difference across " << across << ", down " << down;
    }
    // Kind 0 is outside the loop and is not given to BackgroundPattern here; the table must list
    // it as tiling.
    EXPECT_TRUE(q32preset::PatternTiles(0));
}

TEST(ToolTiling, WhatCannotTileSaysWhy) {
    // xSize 64, ySize 8 and maxRandom 4 give the tile of 4 x 64 = 256 by 4 x 8 = 32 expected
    // below.
    TextureData f{1, 2, 64, 8, 1, 0, 20, 2, 0, 0, 50, 4, 0, 5, 0, nullptr}; // wood
    q32preset::Tiling t = q32preset::TilingOf(f);
    EXPECT_TRUE(t.tiles) << t.why;
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 32);
    int32_t sw = 0, sh = 0;
    q32preset::SeamlessSize(t, sw, sh);
    EXPECT_EQ(sw, 256);
    EXPECT_EQ(sh, 256);
    // An empty string means the size fits: 512 is 2 x 256 and 96 is 3 x 32. For 100x32 one size is
    // offered, since no whole tile is narrower than 256.
    EXPECT_EQ(q32preset::SeamlessSizeProblem(t, 512, 96), "");
    EXPECT_EQ(q32preset::SeamlessSizeProblem(t, 100, 32),
              "100x32 is not a whole number of 256x32 tiles; the nearest sizes that are: "
              "256x32");
    // The tile at the largest side: the sizes stay within it.
    f.xSize = 100;
    // The tile becomes 25600x2048. Two across make 51200; three would make 76800, beyond the
    // largest side, so only the lower neighbour is offered.
    f.maxRandom = 256;
    t = q32preset::TilingOf(f);
    ASSERT_TRUE(t.tiles) << t.why;
    EXPECT_EQ(q32preset::SeamlessSizeProblem(t, 65535, 2048),
              "65535x2048 is not a whole number of 25600x2048 tiles; the nearest sizes that "
              "are: 51200x2048");
}

// ---- seamless images ----------------------------------------------------------

TEST(ToolTiling, SeamlessImagesChooseTheirPeriod) {
    using q32preset::SeamlessMode;
    // turbulence without a pattern, features of 16 x 16 (or 16 x 8)
    const TextureData plain{1, 2, 16, 16, 1, 50, 100, 3, 0, 0, 50, 40, 0, 0, 0, nullptr};
    TextureData wide = plain;
    wide.ySize = 8;
    TextureData grid = plain;
    grid.backImage = 9;
    TextureData emboss = plain;
    emboss.noiseType = Q32_NOISE_EMBOSS;
    // For a single tile maxRandom must equal both width / xSize and height / ySize: 1024 / 16 = 64
    // works, 1000 / 16 = 62.5 does not and offers 62 and 63, that is 992 and 1008. The largest row
    // is 4095 x 16 = 65520. Repeating keeps maxRandom 40 and its 640 pixel tile, so 1280x640 holds
    // 2 x 1.
    const struct {
        const char *what;
        // A reference, so the records named in the rows must outlive the table; they are locals
        // declared before it.
        const TextureData &fields;
        int32_t w, h;
        SeamlessMode mode;
        int32_t maxRandom; // 0: refused
        int64_t across, down;
        const char *text; // part of the message or the note, "" for none
    } cases[] = {
        {"one tile", plain, 1024, 1024, SeamlessMode::kUnique, 64, 1, 1, ""},
        {"other feature sizes", wide, 1024, 512, SeamlessMode::kUnique, 64, 1, 1, ""},
        {"the largest", plain, 65520, 65520, SeamlessMode::kUnique, 4095, 1, 1, ""},
        {"between sizes", plain, 1000, 1000, SeamlessMode::kUnique, 0, 0, 0,
         "1000x1000 cannot be one tile of xSize 16 by ySize 16 (a tile is maxRandom x 16 by "
         "16 x maxRandom); the nearest sizes that can: 992x992 and 1008x1008"},
        {"another aspect", plain, 1024, 512, SeamlessMode::kUnique, 0, 0, 0,
         "the nearest sizes that can: 512x512 and 1024x1024; or --y-size 8 for 1024x512"},
        {"repeated", plain, 1280, 640, SeamlessMode::kRepeat, 40, 2, 1, ""},
        {"repeated, between tiles", plain, 1000, 640, SeamlessMode::kRepeat, 0, 0, 0,
         "not a whole number of 640x640 tiles"},
        {"a pattern keeps its tile", grid, 1280, 1280, SeamlessMode::kUnique, 40, 2, 2,
         "pattern 9 (grid) is laid out on the record's tile of 640x640, which stays the period"},
        {"no size", plain, 0, 0, SeamlessMode::kUnique, 40, 1, 1, ""},
        {"emboss", emboss, 512, 512, SeamlessMode::kUnique, 0, 0, 0,
         "this record cannot tile: the emboss path"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const q32preset::Seamless s = q32preset::ChooseSeamless(c.fields, c.w, c.h, c.mode);
        EXPECT_EQ(s.ok, c.maxRandom != 0) << s.message;
        if (s.ok) {
            EXPECT_EQ(s.maxRandom, c.maxRandom);
            EXPECT_EQ(s.across, c.across);
            EXPECT_EQ(s.down, c.down);
            EXPECT_EQ(s.unique, c.across == 1 && c.down == 1);
            // Copies times tile must give exactly the size chosen, which also covers the row that
            // asks for no size.
            EXPECT_EQ(s.tileWidth * s.across, s.width);
            EXPECT_EQ(s.tileHeight * s.down, s.height);
        }
        const std::string &text = s.ok ? s.note : s.message;
        // An empty expectation demands that there be no note, rather than leaving the text
        // unchecked.
        if (*c.text)
            EXPECT_NE(text.find(c.text), std::string::npos) << text;
        else
            EXPECT_EQ(text, "");
    }
}

// ---- flat textures ---------------------------------------------------------------

TEST(ToolTiling, FlatRecordsAreNamedAndRenderSo) {
    using q32preset::Flat;
    // betterQuality, noiseType, xSize, ySize, coorType, shift, amplitude,
    // hiFreq, dnoiseFact, dnoiseBias, xyzCoor, maxRandom, hue, backImage
    const struct {
        int32_t params[14];
        Flat kind;
        const char *option;
    } cases[] = {
        {{1, 3, 1, 1, 1, 50, 0, 2, 0, 0, 50, 40, 40, 9}, Flat::kNoNoise, "--amplitude"}, // default
        {{1, 3, 4, 4, 1, 50, 0, 2, 0, 0, 50, 40, 40, 0}, Flat::kOneColour, "--amplitude"},
        {{1, 3, 4, 4, 1, 50, 90, 2, 0, 0, 50, 40, 40, 0}, Flat::kNone, ""},
        {{1, 2, 1, 1, 1, 50, 100, 2, 0, 0, 50, 40, 40, 0},
         Flat::kOneColour,
         "--x-size and --y-size"},
        {{1, 0, 1, 1, 4, 50, 100, 2, 0, 0, 50, 8, 40, 5}, Flat::kNoNoise, "--x-size and --y-size"},
        {{1, 1, 1, 1, 2, 50, 100, 2, 0, 0, 200, 8, 40, 0}, Flat::kOneColour, "--x-size"},
        {{1, 1, 1, 1, 2, 50, 100, 2, 0, 0, 50, 8, 40, 0}, Flat::kStripes, "--x-size"},
        {{1, 2, 16, 16, 1, 50, 0, 2, 0, 0, 50, 8, 40, 0}, Flat::kOneColour, "--amplitude"},
        {{1, 1, 16, 16, 1, 50, 100, 0, 0, 0, 50, 8, 40, 3}, Flat::kNoNoise, "--hi-freq"},
        {{1, 0, 16, 16, 1, 50, 0, 0, 0, 0, 50, 8, 40, 0}, Flat::kNone, ""}, // gradient: no sum
        {{1, 2, 1, 16, 1, 50, 100, 2, 0, 0, 50, 8, 40, 0}, Flat::kStripes, "--x-size"},
        {{1, 2, 16, 1, 3, 50, 100, 2, 0, 0, 50, 8, 40, 0}, Flat::kStripes, "--y-size"},
    };
    TextureData *td = nullptr;
    ASSERT_EQ(q32TextureDataAlloc(&td, 0, 1), 1);
    for (const auto &c : cases) {
        // Overwrites the first 14 fields in one go and leaves the colour keys from the allocation
        // in place. This rests on TextureData starting with these 14 int32_t values in the order
        // listed above.
        std::memcpy(td, c.params, sizeof c.params);
        const q32preset::Flatness f = q32preset::FlatnessOf(*td);
        SCOPED_TRACE(f.reason);
        EXPECT_EQ(int(f.kind), int(c.kind));
        EXPECT_EQ(f.option, c.option);
        // What the pixels show: one level when one colour; the same image
        // for another seed when no noise reaches it, another otherwise.
        auto grey = [&](uint32_t seed) {
            std::vector<uint8_t> index(96 * 96);
            Q32RectRequest q{};
            q.size = sizeof q;
            q.data = td;
            q.width = q.w = q.height = q.h = 96;
            q.seed = seed;
            q.index = index.data();
            q.indexStride = 96;
            EXPECT_EQ(q32RenderRect(&q), 1);
            return index;
        };
        const std::vector<uint8_t> own = grey(0), other = grey(7);
        const bool oneLevel =
            std::all_of(own.begin(), own.end(), [&](uint8_t v) { return v == own[0]; });
        EXPECT_EQ(oneLevel, c.kind == Flat::kOneColour);
        // kStripes is not in this list: such a record must show several levels and still change
        // with the seed, as one of kind kNone does.
        const bool noNoise = c.kind == Flat::kOneColour || c.kind == Flat::kNoNoise;
        EXPECT_EQ(own == other, noNoise);
    }
    q32TextureDataFree(td);
}
