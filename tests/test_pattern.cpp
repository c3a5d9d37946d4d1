#include "synth/pattern.h"
#include "synth/sine.h"
#include "synth_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using q32::BackgroundPattern;
using q32test::Bits;

// A tile of 101 × 101 pixels: R = col / 100, S = row / 100.
double P101(int kind, int col, int row, double noise = 0.0) {
    return BackgroundPattern(kind, col, row, 1, 1, 101, noise);
}

TEST(Pattern, ConstantsAreTheLibraryResults) {
    EXPECT_EQ(Bits(q32::kQuarterPi), Bits(std::atan(1.0)));
    EXPECT_EQ(Bits(q32::kHalfSqrt2), Bits(std::sqrt(2.0) * 0.5));
}

// The values of the tile of 101 pixels with noise 0, bit for bit.
TEST(Pattern, KnownValues) {
    const struct {
        int kind, col, row;
        double value;
    } cases[] = {
        {1, 0, 0, 0},      {2, 0, 7, 255},      {2, 100, 0, 255},    {2, 50, 0, 0},
        {2, 25, 0, 127.5}, {4, 25, 25, 148},    {4, 0, 0, 32},       {4, 50, 50, 32},
        {4, 99, 19, 48},   {5, 50, 50, 0},      {6, 25, 0, 0},       {8, 0, 0, 255},
        {8, 25, 25, 255},  {10, 25, 25, 0},     {10, 50, 50, 255},   {11, 3, 0, 255},
        {11, 0, 50, 0},    {12, 25, 25, 63.75}, {12, 12, 37, 33.15}, {13, 0, 0, 255},
        {13, 25, 0, 0},    {14, 25, 25, 255},   {14, 0, 0, 0},       {15, 6, 6, 96},
        {15, 0, 0, 255},   {16, 6, 6, 169},     {16, 99, 19, 172},   {16, 1, 19, 172},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Bits(P101(c.kind, c.col, c.row)), Bits(c.value))
            << "kind " << c.kind << " at " << c.col << "," << c.row;
}

// Values whose figures are the rounded results: the double arithmetic lands
// a few units in the last place away (0.6 · 255, 0.96 · 255, ...).
TEST(Pattern, RoundedValues) {
    const struct {
        int kind, col, row;
        double figure, exact;
    } cases[] = {
        {3, 25, 25, 153, 153.00000000000003},  {6, 12, 0, 244.8, 244.79999999999998},
        {6, 13, 0, 244.8, 244.79999999999998}, {8, 12, 37, 10.2, 10.20000000000001},
        {13, 50, 0, 85, 85.000000000000014},   {1, 50, 0, 140.25, 140.24999999999994},
    };
    for (const auto &c : cases) {
        const double v = P101(c.kind, c.col, c.row);
        EXPECT_EQ(Bits(v), Bits(c.exact)) << "kind " << c.kind << " at " << c.col << "," << c.row;
        EXPECT_NEAR(v, c.figure, 1e-12 * c.figure);
    }
}

TEST(Pattern, ApproximateValues) {
    EXPECT_NEAR(P101(1, 25, 0), 192.19, 0.005);
    EXPECT_NEAR(P101(5, 0, 0), 360.62, 0.005);
    EXPECT_NEAR(P101(5, 100, 100), 360.62, 0.005);
}

// How the noise enters: added, a phase, a factor, or darkening.
TEST(Pattern, NoiseTakesPart) {
    EXPECT_EQ(P101(2, 50, 0, 0.25), 63.75);
    EXPECT_EQ(P101(4, 25, 25, 0.5), 222);
    EXPECT_EQ(P101(15, 6, 6, -0.5), 48);
    EXPECT_EQ(P101(16, 6, 6, 0.5), 84.5);
    // Kind 1: the noise moves the phase; R = 0.25 with X = 0.25 is R = 0.5.
    EXPECT_EQ(P101(1, 25, 0, 0.25), P101(1, 50, 0));
    EXPECT_EQ(P101(9, 0, 0, 0.5), 63.75);
}

TEST(Pattern, RepeatsWithTheTile) {
    for (int kind = 1; kind <= 16; ++kind)
        for (int col : {0, 7, 33, 99})
            for (int row : {0, 19, 64}) {
                const double v = BackgroundPattern(kind, col, row, 3, 2, 17, 0.125);
                EXPECT_EQ(Bits(BackgroundPattern(kind, col + 51, row + 2 * 34, 3, 2, 17, 0.125)),
                          Bits(v));
                EXPECT_EQ(Bits(BackgroundPattern(kind, col - 51, row - 34, 3, 2, 17, 0.125)),
                          Bits(v));
            }
}

// Tiles below two pixels take the tile coordinate as 0; a product beyond
// 32 bits is the true product; unknown kinds give noise · 255.
TEST(Pattern, DegenerateTilesAndKinds) {
    for (int kind = 1; kind <= 16; ++kind) {
        SCOPED_TRACE(kind);
        const double corner = BackgroundPattern(kind, 0, 0, 1, 1, 101, 0.2);
        const struct {
            int32_t col, row, xs, ys, period;
        } flat[] = {
            {5, 0, 1, 1, 1}, {5, 0, 0, 1, 101}, {5, 0, -1, 1, 101}, {5, 0, 1, 1, 0},
            {0, 9, 1, 1, 1}, {0, 9, 1, 0, 101}, {0, 9, 1, 7, -101}, {7, 7, INT32_MIN, INT32_MIN, 0},
        };
        for (const auto &f : flat)
            EXPECT_EQ(Bits(BackgroundPattern(kind, f.col, f.row, f.xs, f.ys, f.period, 0.2)),
                      Bits(corner));
        EXPECT_TRUE(
            std::isfinite(BackgroundPattern(kind, INT32_MAX, INT32_MAX, 65536, 65536, 65536, 0)));
    }
    // 65536 · 65536 wraps to 0 in 32 bits; here it is a tile of 2^32 pixels,
    // and column 2^31 - 1 lies just before its middle.
    EXPECT_NEAR(BackgroundPattern(2, INT32_MAX, 0, 65536, 65536, 65536, 0), 0.0, 1e-6);
    EXPECT_GT(BackgroundPattern(2, INT32_MAX, 0, 65536, 65536, 65536, 0), 0.0);
    EXPECT_EQ(BackgroundPattern(2, 0, 0, 65536, 65536, 65536, 0), 255);
    for (int kind : {0, 17, -1, INT32_MAX, INT32_MIN})
        EXPECT_EQ(BackgroundPattern(kind, 3, 4, 1, 1, 101, 0.5), 127.5) << kind;
}

// The reference is glibc's sin; the i686 runtime's is less accurate at large
// arguments, and SameBitsOnEveryBuild ties that build's Sine to this one.
TEST(Sine, AgreesWithTheLibraryWithinOneUlp) {
#ifdef _WIN32
    GTEST_SKIP() << "reference sin is the native build's";
#endif
    for (double x = -20.0; x <= 20.0; x += 0.0078125 + 1e-9) {
        const double s = q32::Sine(x), r = std::sin(x);
        const double ulp = std::nextafter(std::fabs(r), 2.0) - std::fabs(r);
        EXPECT_LE(std::fabs(s - r), ulp) << x;
    }
    for (double x : {1e-300, 3e-9, 0.785, 1e3, 123456.789, -1.6e6}) {
        const double r = std::sin(x);
        const double ulp = std::nextafter(std::fabs(r), 2.0) - std::fabs(r);
        EXPECT_LE(std::fabs(q32::Sine(x) - r), ulp) << x;
    }
    // Beyond 2^20·π/2 the reduction is by the double 2π: roughly right.
    EXPECT_NEAR(q32::Sine(1e7), std::sin(1e7), 1e-8);
}

TEST(Sine, SpecialValues) {
    EXPECT_EQ(q32::Sine(q32::kQuarterPi * 2), 1.0);
    EXPECT_EQ(q32::Sine(-q32::kQuarterPi * 2), -1.0);
    EXPECT_EQ(q32::Sine(1e-20), 1e-20);
    for (double x : {-5e12, 1e300})
        EXPECT_LE(std::fabs(q32::Sine(x)), 1.0) << x;
    EXPECT_EQ(q32::Sine(0.0), 0.0);
    EXPECT_TRUE(std::signbit(q32::Sine(-0.0)));
    EXPECT_TRUE(std::isnan(q32::Sine(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(q32::Sine(std::numeric_limits<double>::quiet_NaN())));
}

// Recorded from the native build: the i686 build must give the same bits.
TEST(Pattern, SameBitsOnEveryBuild) {
    q32test::Hash h;
    for (int kind = 1; kind <= 16; ++kind)
        for (int row = 0; row < 64; row += 3)
            for (int col = 0; col < 64; ++col)
                h.Add(BackgroundPattern(kind, col, row, 2, 3, 21, (col - row) * 0.013));
    for (double x = -100.0; x < 100.0; x += 0.0137)
        h.Add(q32::Sine(x));
    EXPECT_EQ(h.value, 0x75520c5477207717u) << std::hex << h.value;
}

} // namespace
