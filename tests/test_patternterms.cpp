// PatternAt and PatternValue together give BackgroundPattern's bits.
#include "synth/pattern.h"
#include "synth_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

using q32test::Bits;

TEST(PatternTerms, SameBitsAsBackgroundPattern) {
    std::mt19937 rng(7);
    const double noise[] = {0.0,  -0.0, 0.125, 0.5,  -0.3, 1.0, 0.501960784313725,
                            -1.7, 3.25, 1e-300, std::numeric_limits<double>::quiet_NaN()};
    const struct {
        int32_t xSize, ySize, period;
    } tiles[] = {{1, 1, 101}, {1, 1, 40}, {2, 2, 256}, {4, 3, 10}, {3, 1, 7}, {1, 1, 1}, {0, 2, 8}};
    for (int32_t kind = -1; kind <= 17; ++kind)
        for (const auto &t : tiles)
            for (int i = 0; i < 300; ++i) {
                const int32_t col = int32_t(rng() % 800) - (i % 50 == 0 ? 900 : 0);
                const int32_t row = int32_t(rng() % 800);
                const q32::PatternTerms terms =
                    q32::PatternAt(kind, col, row, t.xSize, t.ySize, t.period);
                for (double n : noise)
                    ASSERT_EQ(Bits(q32::PatternValue(terms, n)),
                              Bits(q32::BackgroundPattern(kind, col, row, t.xSize, t.ySize,
                                                          t.period, n)))
                        << "kind " << kind << " at " << col << "," << row << " tile " << t.xSize
                        << "x" << t.ySize << "/" << t.period << " noise " << n;
            }
}

} // namespace
