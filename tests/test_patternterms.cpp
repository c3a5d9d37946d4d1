// PatternAt and PatternValue together, and BackgroundPatternRow, give
// BackgroundPattern's bits; PatternAtRow gives PatternAt's terms.
#include "synth/pattern.h"
#include "synth_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

using q32test::Bits;

// Each kind, tile and pixel gets its terms once, and the same terms then serve eleven noise
// values, so the terms must not depend on the noise. Kinds -1, 0 and 17 lie outside 1 to 16 and
// cover the path for unknown kinds.
TEST(PatternTerms, SameBitsAsBackgroundPattern) {
    std::mt19937 rng(7);
    // Comparing bits matters here: NaN never equals itself under ==, and -0.0 would pass for 0.0.
    const double noise[] = {0.0,
                            -0.0,
                            0.125,
                            0.5,
                            -0.3,
                            1.0,
                            0.501960784313725,
                            -1.7,
                            3.25,
                            1e-300,
                            std::numeric_limits<double>::quiet_NaN()};
    // One period is xSize · period columns wide, so {4, 3, 10} repeats after 40. The last two are
    // degenerate: a single pixel, and an xSize of 0.
    const struct {
        int32_t xSize, ySize, period;
    } tiles[] = {{1, 1, 101}, {1, 1, 40}, {2, 2, 256}, {4, 3, 10}, {3, 1, 7}, {1, 1, 1}, {0, 2, 8}};
    for (int32_t kind = -1; kind <= 17; ++kind)
        for (const auto &t : tiles)
            for (int i = 0; i < 300; ++i) {
                // Every fiftieth draw is moved left by 900, which puts its column between -900 and
                // -101.
                const int32_t col = int32_t(rng() % 800) - (i % 50 == 0 ? 900 : 0);
                const int32_t row = int32_t(rng() % 800);
                const q32::PatternTerms terms =
                    q32::PatternAt(kind, col, row, t.xSize, t.ySize, t.period);
                for (double n : noise)
                    ASSERT_EQ(
                        Bits(q32::PatternValue(terms, n)),
                        Bits(q32::BackgroundPattern(kind, col, row, t.xSize, t.ySize, t.period, n)))
                        << "kind " << kind << " at " << col << "," << row << " tile " << t.xSize
                        << "x" << t.ySize << "/" << t.period << " noise " << n;
            }
}

// Rows that start anywhere in the tile, cross its edge, start before column
// 0, or lie in tiles wider than 32 bits or of one pixel.
TEST(PatternTerms, RowHasBitsOfEachPixel) {
    std::mt19937 rng(11);
    const struct {
        int32_t xSize, ySize, period;
    } tiles[] = {{1, 1, 101}, {3, 3, 171}, {2, 2, 256},       {4, 3, 10}, {1, 1, 2},
                 {1, 1, 1},   {0, 2, 8},   {65536, 2, 65536}, {-3, 2, 5}};
    constexpr int32_t kN = 600;
    double noise[kN], out[kN];
    // Every seventh noise is NaN; the others run from -2.000 to 2.000 in steps of 0.001.
    for (int32_t j = 0; j < kN; ++j)
        noise[j] = j % 7 == 0 ? std::numeric_limits<double>::quiet_NaN()
                              : double(int32_t(rng() % 4001) - 2000) * 0.001;
    for (int32_t kind = -1; kind <= 17; ++kind)
        for (const auto &t : tiles)
            for (const int32_t c0 : {0, 1, 95, 170, 511, -7, INT32_MAX - kN}) {
                // The last start column keeps c0 + j at or below INT32_MAX - 1, so the column sum
                // cannot overflow. Column 511 is the last of the 512-pixel tile, so that row wraps
                // after one pixel.
                const int32_t row = int32_t(rng() % 900);
                // The start at column 1 takes a row of just three pixels, to cover very short rows
                // as well as long ones.
                const int32_t n = c0 == 1 ? 3 : kN;
                q32::BackgroundPatternRow(kind, c0, row, n, t.xSize, t.ySize, t.period, noise, out);
                for (int32_t j = 0; j < n; ++j)
                    ASSERT_EQ(Bits(out[j]),
                              Bits(q32::BackgroundPattern(kind, c0 + j, row, t.xSize, t.ySize,
                                                          t.period, noise[j])))
                        << "kind " << kind << " at " << c0 + j << "," << row << " tile " << t.xSize
                        << "x" << t.ySize << "/" << t.period;
            }
}

// Rows of terms with steps of one pixel, of several, of a whole tile and
// beyond, against PatternAt at each pixel.
TEST(PatternTerms, RowOfTermsHasEachPixelsTerms) {
    const struct {
        int32_t xSize, ySize, period;
    } tiles[] = {{1, 1, 101}, {2, 2, 256}, {4, 3, 10}, {1, 1, 1}, {0, 2, 8}, {65536, 2, 65536}};
    constexpr int32_t kN = 300;
    q32::PatternTerms out[kN];
    // A step of 40 is one whole tile of {4, 3, 10}, and 101 is one of {1, 1, 101} but more than
    // two of the former.
    for (int32_t kind = -1; kind <= 17; ++kind)
        for (const auto &t : tiles)
            for (const int32_t step : {1, 2, 3, 7, 30, 40, 101})
                for (const int32_t c0 : {0, 5, 99}) {
                    const int32_t row = 17 * step + c0;
                    // Entry j of out belongs to column c0 + j · step, while the row stays fixed.
                    q32::PatternAtRow(kind, c0, step, row, kN, t.xSize, t.ySize, t.period, out);
                    for (int32_t j = 0; j < kN; ++j) {
                        const q32::PatternTerms want =
                            q32::PatternAt(kind, c0 + j * step, row, t.xSize, t.ySize, t.period);
                        // The form is compared as a value, a and b by their bits, so a wrong zero
                        // sign shows too.
                        ASSERT_EQ(out[j].form, want.form) << kind << " " << step << " " << j;
                        ASSERT_EQ(Bits(out[j].a), Bits(want.a)) << kind << " " << step << " " << j;
                        ASSERT_EQ(Bits(out[j].b), Bits(want.b)) << kind << " " << step << " " << j;
                    }
                }
}

} // namespace
