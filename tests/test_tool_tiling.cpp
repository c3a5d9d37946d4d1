// The tool's table of pattern kinds that repeat with the tile, held against
// the library's patterns: a kind tiles when its value at the last column
// (row) of a tile equals its value at the first for every noise value, so
// that the noise, which repeats with the tile, carries across the edge.
#include "synth/pattern.h"
#include "tiling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(ToolTiling, PatternsThatRepeatWithTheTile) {
    const int32_t xSize = 4, ySize = 3, period = 32; // a tile of 128 x 96
    const int32_t w = xSize * period, h = ySize * period;
    for (int32_t kind = 1; kind <= 16; ++kind) {
        double across = 0, down = 0;
        for (double noise = -1.5; noise <= 1.5; noise += 1.0 / 64)
            for (int32_t i = 0; i < std::max(w, h); ++i) {
                auto value = [&](int32_t c, int32_t r) {
                    return q32::BackgroundPattern(kind, c, r, xSize, ySize, period, noise);
                };
                if (i < h)
                    across = std::max(across, std::fabs(value(0, i) - value(w - 1, i)));
                if (i < w)
                    down = std::max(down, std::fabs(value(i, 0) - value(i, h - 1)));
            }
        SCOPED_TRACE(kind);
        // Below a millionth of a grey level: the same value, rounded apart.
        EXPECT_EQ(q32tex::PatternTiles(kind), across < 1e-6 && down < 1e-6)
            << "largest difference across " << across << ", down " << down;
    }
    EXPECT_TRUE(q32tex::PatternTiles(0));
}

TEST(ToolTiling, WhatCannotTileSaysWhy) {
    TextureData f{1, 2, 64, 8, 1, 0, 20, 2, 0, 0, 50, 4, 0, 5, 0, nullptr}; // wood
    q32tex::Tiling t = q32tex::TilingOf(f);
    EXPECT_TRUE(t.tiles) << t.why;
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 32);
    int32_t sw = 0, sh = 0;
    q32tex::SeamlessSize(t, sw, sh);
    EXPECT_EQ(sw, 256);
    EXPECT_EQ(sh, 256);
    EXPECT_EQ(q32tex::SeamlessSizeProblem(t, 512, 96), "");
    EXPECT_EQ(q32tex::SeamlessSizeProblem(t, 100, 32),
              "100x32 is not a whole number of 256x32 tiles; the nearest sizes that are: "
              "256x32");
    // The tile at the largest side: the sizes stay within it.
    f.xSize = 100;
    f.maxRandom = 256;
    t = q32tex::TilingOf(f);
    ASSERT_TRUE(t.tiles) << t.why;
    EXPECT_EQ(q32tex::SeamlessSizeProblem(t, 65535, 2048),
              "65535x2048 is not a whole number of 25600x2048 tiles; the nearest sizes that "
              "are: 51200x2048");
}
