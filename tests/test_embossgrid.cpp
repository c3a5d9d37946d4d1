// The emboss grid drawn a row at a time, with pattern terms cached per tile
// column, against draws made one by one: with hiFreq 0 and 1 x 1 cells the
// index image is the grid itself.
#include "q32host.h"
#include "support.h"
#include "synth/noise.h"
#include "synth/pattern.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Expected(int32_t kind, int32_t period, int32_t amplitude, int32_t xyz,
                              int32_t w, int32_t h) {
    q32::Random16 rng{uint16_t(uint32_t(xyz) + 32718u)};
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            double v = q32::SignedUnit(rng.Next()) * double(amplitude) + 128.0;
            if (kind >= 1 && kind <= 16)
                v = q32::BackgroundPattern(kind, c, r, 1, 1, period, v * 0.00392156862745098);
            v = v > 255.0 ? 255.0 : (v >= 0.0 ? v : 0.0);
            out.push_back(uint8_t(int32_t(v)));
        }
    return out;
}

TEST(EmbossGrid, RowDrawsMatchDrawsOneByOne) {
    // Periods 1 and 2 wrap the cached columns every draw or two; 300 is not
    // cached; widths cross the draw blocks and odd lane pairs.
    const int32_t periods[] = {1, 2, 3, 40, 256, 300};
    const int32_t sizes[][2] = {{1, 3}, {9, 4}, {1031, 3}, {2050, 2}};
    for (int32_t kind = 0; kind <= 16; ++kind)
        for (int32_t period : periods)
            for (const auto &sz : sizes) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " period " + std::to_string(period) +
                             " width " + std::to_string(sz[0]));
                q32test::Record rec(0, 1);
                rec->noiseType = 3;
                rec->hiFreq = 0;
                rec->backImage = kind;
                rec->maxRandom = period;
                rec->amplitude = 30 + 17 * kind;
                rec->xyzCoor = period;
                BufferHandle dest = 0, index = 0;
                ASSERT_TRUE(buf32Alloc(&index, 8, sz[0], sz[1], 0, 0));
                GenerateRequest req{};
                req.mode = 2;
                req.data = rec.td;
                req.width = sz[0];
                req.height = sz[1];
                req.dest = &dest;
                req.index = &index;
                ASSERT_EQ(q32GenerateTexture(req), 1);
                void *px = nullptr;
                ASSERT_TRUE(buf32Lock(index, Q32_LOCK_READ, &px));
                const auto *got = static_cast<const uint8_t *>(px);
                const std::vector<uint8_t> want =
                    Expected(kind, period, rec->amplitude, rec->xyzCoor, sz[0], sz[1]);
                EXPECT_TRUE(std::equal(want.begin(), want.end(), got));
                buf32Unlock(index);
                buf32Free(index);
                buf32Free(dest);
            }
}

} // namespace
