/*
 * Checks the noise functions layer by layer: random draws, the gradient and permutation tables
 * built from them, lattice noise, and the two octave sums on top. Many expectations compare bit
 * patterns through Bits, so even a different order of floating-point operations counts as a
 * change. The Noise16 tests share one constant basis of 16 entries, built on first use; tests that
 * need another size build their own. Bad counts, periods and coordinates are expected to give
 * defined results, usually 0 from the lattice and -0.3 from turbulence.
 */
#include "synth/noise.h"
#include "synth_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using q32::DiffNoise;
using q32::DiffNoiseSum;
using q32::LatticeNoise;
using q32::NoiseWeight;
using q32::TurbulenceSum;
using q32test::Bits;
using q32test::TestBasis;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Random16, DrawsAndSignedUnit) {
    // The three draws depend on this seed and on being taken in this order.
    q32::Random16 rng{32768};
    EXPECT_EQ(rng.Next(), 46617);
    EXPECT_EQ(rng.Next(), 23330);
    EXPECT_EQ(rng.Next(), 47131);
    EXPECT_EQ(q32::kInv32767, 1.0 / 32767);
    EXPECT_EQ(q32::kInv65534, 1.0 / 65534);
    EXPECT_EQ(q32::SignedUnit(0), -1.0);
    EXPECT_EQ(q32::SignedUnit(32767), 0.0);
    EXPECT_EQ(q32::SignedUnit(65534), 1.0);
    // These four values fit n / 32767 - 1. The largest 16-bit draw therefore lands slightly above
    // 1.
    EXPECT_EQ(q32::SignedUnit(65535), 1.000030518509476);
}

TEST(NoiseBasis, GradientsPermutationsAndDiscards) {
    struct Case {
        int32_t count;
        int32_t discarded;
        std::vector<int32_t> permutation;
    } cases[] = {
        {1, 0, {0}},
        {2, 5, {1, 0}},
        {8, 10, {0, 6, 2, 4, 7, 3, 1, 5}},
        {16, -1, {0, 7, 2, 12, 4, 11, 6, 8, 5, 9, 10, 1, 13, 15, 14, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        TestBasis b(c.count);
        // -1 stands for a number of discarded draws that is not checked.
        if (c.discarded >= 0) {
            EXPECT_EQ(b.discarded, c.discarded);
        }
        EXPECT_EQ(b.basis.count, c.count);
        EXPECT_EQ(std::vector<int32_t>(b.perm.begin(), b.perm.begin() + c.count), c.permutation);
        // The first gradient is the same for every count, so it does not depend on the size of the
        // basis.
        EXPECT_EQ(Bits(b.grad[0].x), Bits(0.6274720224427927));
        EXPECT_EQ(Bits(b.grad[0].y), Bits(-0.4275417672052444));
        EXPECT_EQ(Bits(b.grad[0].z), Bits(0.6507587097738825));
        // Nothing past the first count entries is written.
        EXPECT_EQ(b.perm[c.count], TestBasis::kUnwritten);
    }
}

// Above 65534 entries a draw of 65535 would point past the end (140000
// entries take more draws than the generator has states, so it comes).
TEST(NoiseBasis, UnitGradientsAndAPermutation) {
    for (int32_t count : {256, 140000}) {
        SCOPED_TRACE(count);
        TestBasis b(count);
        // Counts how often each index occurs. With all entries in range, every count being exactly
        // 1 means that none is missing or repeated.
        std::vector<int> seen(count, 0);
        for (int32_t i = 0; i < count; ++i) {
            const q32::Gradient &g = b.grad[i];
            ASSERT_NEAR(std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z), 1.0, 1e-15);
            ASSERT_GE(b.perm[i], 0);
            ASSERT_LT(b.perm[i], count);
            ++seen[b.perm[i]];
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count);
        EXPECT_EQ(b.perm[count], TestBasis::kUnwritten);
    }
}

TEST(NoiseBasis, BadCountLeavesAnEmptyBasis) {
    for (int32_t count : {0, -1, INT32_MIN}) {
        TestBasis b(count);
        EXPECT_EQ(b.basis.count, 0);
        EXPECT_EQ(b.perm[0], TestBasis::kUnwritten);
        EXPECT_EQ(LatticeNoise(0.5, 0.5, 0.5, count, b.basis), 0.0);
        // Period 1 is valid in itself but exceeds the 0 entries of this basis, so it gives 0 as
        // well.
        EXPECT_EQ(LatticeNoise(0.5, 0.5, 0.5, 1, b.basis), 0.0);
    }
}

// The values fit 1 - 3t² + 2|t|³ inside -1 to 1: for 0.25 that is 1 - 0.1875 + 0.03125 = 0.84375.
// Outside that range, and for NaN, the weight is 0.
TEST(NoiseWeight, ValuesAndEvenness) {
    const struct {
        double t, w;
    } cases[] = {{0, 1},  {0.25, 0.84375}, {-0.25, 0.84375}, {0.5, 0.5}, {-0.5, 0.5}, {1, 0},
                 {-1, 0}, {1.5, 0},        {-7, 0},          {kNaN, 0},  {kInf, 0},   {-kInf, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(NoiseWeight(c.t), c.w) << c.t;
    // 1/64 is exact in binary, so the loop meets 0 and 1 exactly and no rounding blurs the
    // comparison.
    for (double t = -1.0; t <= 1.0; t += 1.0 / 64)
        EXPECT_EQ(NoiseWeight(t), NoiseWeight(-t)) << t;
}

// All tests of this fixture read the same basis. It is constant, so their order does not matter.
class Noise16 : public ::testing::Test {
  protected:
    static const TestBasis &B() {
        static const TestBasis b(16);
        return b;
    }
    const q32::NoiseBasis &basis = B().basis;
};

TEST_F(Noise16, KnownValues) {
    // The last two points have whole x and y and give zero even at z = 0.5. Comparing bits also
    // requires that zero to be positive.
    const struct {
        double x, y, z, v;
    } cases[] = {
        {0.5, 0.5, 0, -0.16808393260260496},
        {1.25, 2.5, 0.5, -0.08942799904273968},
        {15.75, 0.25, 7, 0.07661109504954666},
        {3, 4, 0, 0},
        {3, 4, 0.5, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Bits(LatticeNoise(c.x, c.y, c.z, 16, basis)), Bits(c.v))
            << c.x << "," << c.y << "," << c.z;
}

TEST_F(Noise16, ZeroAtWholeXAndY) {
    for (int x = 0; x <= 16; ++x)
        for (int y = 0; y <= 16; y += 3)
            for (double z : {0.0, 0.3, 5.5, 15.875})
                EXPECT_EQ(LatticeNoise(x, y, z, 16, basis), 0.0);
}

// Dyadic points, so that adding the period is exact.
TEST_F(Noise16, PeriodicInEachCoordinate) {
    // The step is 1.09375, a sum of powers of two, which keeps x + 16 free of rounding.
    for (double x = 0.0; x < 16.0; x += 1.0 + 3.0 / 32)
        for (double y : {0.0, 0.5, 7.25, 13.96875})
            for (double z : {0.0, 2.375, 11.5}) {
                const uint64_t v = Bits(LatticeNoise(x, y, z, 16, basis));
                EXPECT_EQ(Bits(LatticeNoise(x + 16, y, z, 16, basis)), v);
                EXPECT_EQ(Bits(LatticeNoise(x, y + 16, z, 16, basis)), v);
                EXPECT_EQ(Bits(LatticeNoise(x, y, z + 16, 16, basis)), v);
                EXPECT_EQ(Bits(LatticeNoise(x + 32, y + 48, z + 160, 16, basis)), v);
            }
}

// Below -d the index rule extends periodically; bad periods and coordinates
// give 0.  Under the sanitizers this also shows that nothing reads outside.
TEST_F(Noise16, BadInputIsDefined) {
    // The points differ by 32, 32 and 16, whole multiples of the period: -40.25 + 32 = -8.25 and
    // -33.5 + 32 = -1.5.
    EXPECT_EQ(Bits(LatticeNoise(-40.25, -33.5, -17.75, 16, basis)),
              Bits(LatticeNoise(-8.25, -1.5, -1.75, 16, basis)));
    // Keeps the comparison above from passing merely because both sides are 0.
    EXPECT_NE(LatticeNoise(-8.25, -1.5, -1.75, 16, basis), 0.0);
    // Period 17 exceeds the 16 entries. The last two points have a coordinate whose whole part
    // does not fit into 32 bits: 3000000000, and -2147483649, one below INT32_MIN.
    const struct {
        double x, y, z;
        int32_t d;
    } zero[] = {
        {0.5, 0.5, 0.5, 0},         {0.5, 0.5, 0.5, -16},      {0.5, 0.5, 0.5, 17},
        {0.5, 0.5, 0.5, INT32_MAX}, {kNaN, 0.5, 0.5, 16},      {0.5, kInf, 0.5, 16},
        {0.5, 0.5, -kInf, 16},      {3e9 + 0.5, 0.5, 0.5, 16}, {0.5, -2147483649.5, 0.5, 16},
    };
    for (const auto &c : zero)
        EXPECT_EQ(LatticeNoise(c.x, c.y, c.z, c.d, basis), 0.0) << c.x << "," << c.y << "," << c.d;
    // The extreme representable indices stay in range.
    EXPECT_TRUE(std::isfinite(LatticeNoise(2147483647.5, -2147483648.5, 0.5, 16, basis)));
}

// A period below the entry count uses only part of the basis. With d = 8 the points x and x + 8,
// and 1.5 and 9.5, must coincide although the basis has 16 entries.
TEST_F(Noise16, SmallerPeriodTakesEntriesModD) {
    for (double x = 0.0; x < 8.0; x += 0.71875)
        EXPECT_EQ(Bits(LatticeNoise(x, 1.5, 2.25, 8, basis)),
                  Bits(LatticeNoise(x + 8, 9.5, 2.25, 8, basis)));
}

TEST_F(Noise16, TurbulenceValues) {
    EXPECT_EQ(Bits(TurbulenceSum(1.25, 2.5, 0.5, 16, 1, 4, basis)), Bits(-0.1848412284199569));
    // One octave, weight 1/4, at the unscaled point.
    EXPECT_EQ(Bits(TurbulenceSum(1.25, 2.5, 0.5, 16, 3, 3, basis)),
              Bits(std::fabs(LatticeNoise(1.25, 2.5, 0.5, 16, basis)) / 4 - 0.3));
    // An upper bound below the first octave, or NaN, leaves no octave to add, and the constant
    // -0.3 is all that remains.
    for (double hi : {0.0, -5.0, 0.999, kNaN})
        EXPECT_EQ(TurbulenceSum(1.25, 2.5, 0.5, 16, 1, hi, basis), -0.3) << hi;
    // Doubling whole x and y keeps them whole, so the lattice is 0 in every octave.
    EXPECT_EQ(TurbulenceSum(3, 4, 0.5, 16, 1, 10, basis), -0.3);
    EXPECT_EQ(TurbulenceSum(16, 0, 2.75, 16, 1, 100, basis), -0.3);
}

TEST_F(Noise16, SumsFoldCoordinatesAbovePeriod) {
    const double t = TurbulenceSum(1.25, 2.5, 0.5, 16, 1, 8, basis);
    const double s = DiffNoiseSum(1.25, 2.5, 0.5, 16, 1, 8, 0.5, 0.1, 0.25, 0.25, 0.25, basis);
    // The largest factor is 2^40, which makes the offset 2^44. A quarter is still exact at that
    // size, so the folded point has to match bit for bit.
    for (double k : {1.0, 3.0, 1000.0, 1099511627776.0}) {
        const double o = 16 * k;
        EXPECT_EQ(Bits(TurbulenceSum(1.25 + o, 2.5 + o, 0.5 + o, 16, 1, 8, basis)), Bits(t)) << k;
        EXPECT_EQ(
            Bits(DiffNoiseSum(1.25 + o, 2.5, 0.5 + o, 16, 1, 8, 0.5, 0.1, 0.25, 0.25, 0.25, basis)),
            Bits(s))
            << k;
    }
    // D itself is not folded, D + 0.5 is; in one octave both are the lattice value.
    EXPECT_EQ(Bits(TurbulenceSum(16.5, 16, 0.5, 16, 1, 1, basis)),
              Bits(std::fabs(LatticeNoise(0.5, 16, 0.5, 16, basis)) - 0.3));
    // Huge and infinite coordinates never hang: the exact remainder, or NaN -> 0.
    EXPECT_TRUE(std::isfinite(TurbulenceSum(1e300, 2.5, 0.5, 16, 1, 8, basis)));
    // Infinity and NaN make each octave 0 instead of spreading into the sum.
    EXPECT_EQ(TurbulenceSum(kInf, kNaN, 0.5, 16, 1, 8, basis), -0.3);
}

TEST_F(Noise16, DiffNoiseValuesAndDivisorRule) {
    EXPECT_EQ(Bits(DiffNoise(0.5, 0.5, 0, 16, 0.5, 0.1, 0.25, 0.25, 0.25, basis)),
              Bits(0.1494711658751957));
    // Divisor 0 means no division. With 0.5 and offset 0.1 the case above is this value doubled
    // plus 0.1: 0.0247 · 2 + 0.1 = 0.1495.
    const double plain = DiffNoise(0.5, 0.5, 0, 16, 0, 0, 0.25, 0.25, 0.25, basis);
    EXPECT_EQ(Bits(plain), Bits(0.024735582937597853));
    // None of these divisors may change the result: 1 has no effect, and negative ones, negative
    // zero and NaN are ignored.
    for (double divisor : {1.0, -1.0, -0.0, kNaN, -kInf})
        EXPECT_EQ(Bits(DiffNoise(0.5, 0.5, 0, 16, divisor, 0, 0.25, 0.25, 0.25, basis)),
                  Bits(plain))
            << divisor;
    // A single octave numbered 3 has weight 1/4: 0.14947 / 4 = 0.03737.
    EXPECT_EQ(Bits(DiffNoiseSum(0.5, 0.5, 0, 16, 3, 3, 0.5, 0.1, 0.25, 0.25, 0.25, basis)),
              Bits(0.03736779146879893));
}

// One division of all three differences by 8 · sx, whatever sy and sz are.
TEST_F(Noise16, DiffNoiseDividesByXStepOnly) {
    const double x = 2.375, y = 5.5, z = 1.25, sx = 0.25, sy = 0.5, sz = 0.125;
    const auto L = [&](double a, double b, double c) { return LatticeNoise(a, b, c, 16, basis); };
    // The brackets are part of the expectation. Adding the three differences in another order
    // could round differently and change the last bits.
    const double total =
        (L(x - sx, y, z) - L(x + sx, y, z)) +
        ((L(x, y - sy, z) - L(x, y + sy, z)) + (L(x, y, z - sz) - L(x, y, z + sz)));
    EXPECT_EQ(Bits(DiffNoise(x, y, z, 16, 2, 0.5, sx, sy, sz, basis)),
              Bits((total / (sx * 8)) / 2 + 0.5));
}

// Every octave keeps weight 1/r (no halving) and sees the doubled, folded point.
TEST_F(Noise16, DiffNoiseSumOctaves) {
    const auto D = [&](double x, double y, double z) {
        return DiffNoise(x, y, z, 16, 0.5, 0.1, 0.25, 0.125, 0.125, basis);
    };
    // Starting at octave 2 gives weight 1/2 to both octaves. The second point is (25, 7, 12.5)
    // after doubling, and 25 lies above the period 16, so it folds to 9.
    EXPECT_EQ(Bits(DiffNoiseSum(12.5, 3.5, 6.25, 16, 2, 3, 0.5, 0.1, 0.25, 0.125, 0.125, basis)),
              Bits((D(9, 7, 12.5) / 2) + ((D(12.5, 3.5, 6.25) / 2) + 0.0)));
    for (double hi : {0.0, -3.0, kNaN})
        EXPECT_EQ(DiffNoiseSum(0.5, 0.5, 0, 16, 1, hi, 0.5, 0.1, 0.25, 0.25, 0.25, basis), 0.0);
}

// Huge octave ranges are well defined and bounded.
TEST_F(Noise16, HugeOctaveRanges) {
    // Turbulence weights halve from octave to octave. At octave 1100 the weight is 2^-1099, below
    // the smallest double, so later octaves add nothing and a far larger bound gives the same
    // bits.
    const double t = TurbulenceSum(1.25, 2.5, 0.5, 16, 1, 1100, basis);
    EXPECT_EQ(Bits(TurbulenceSum(1.25, 2.5, 0.5, 16, 1, INT32_MAX, basis)), Bits(t));
    EXPECT_EQ(Bits(TurbulenceSum(1.25, 2.5, 0.5, 16, INT32_MIN, 1e300, basis)),
              Bits(TurbulenceSum(1.25, 2.5, 0.5, 16, -1030, 1100, basis)));
    // A first weight that overflows leaves only -0.3.
    EXPECT_EQ(TurbulenceSum(1.25, 2.5, 0.5, 16, 5000, INT32_MAX, basis), -0.3);
    EXPECT_EQ(TurbulenceSum(1.25, 2.5, 0.5, 16, 1e300, 1e300, basis), -0.3);

    const auto S = [&](double lo, double hi) {
        return DiffNoiseSum(1.25, 2.5, 0.5, 16, lo, hi, 0.5, 0.1, 0.25, 0.25, 0.25, basis);
    };
    // The weights of this sum do not shrink, so here only the limit kMaxOctaves ends the loop. The
    // next check shows that the last octave within the limit still counts.
    EXPECT_EQ(Bits(S(1, INT32_MAX)), Bits(S(1, q32::kMaxOctaves)));
    EXPECT_NE(Bits(S(1, q32::kMaxOctaves)), Bits(S(1, q32::kMaxOctaves - 1)));
    EXPECT_EQ(S(5000, 6000), 0.0);
}

// Bits of many evaluations, recorded from the native build: the i686 build
// must give the same.
TEST_F(Noise16, SameBitsOnEveryBuild) {
    // A grid of 1600 points goes through lattice noise and turbulence, and every seventh point,
    // 229 in all, through the much longer sum of 100 octaves. The recorded hash holds only for
    // exactly these points and arguments.
    TestBasis b40(40);
    q32test::Hash h;
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            const double x = c * 0.1, y = r * 0.1, z = 1.37 + r * 0.05;
            h.Add(LatticeNoise(x, y, z, 40, b40.basis));
            h.Add(TurbulenceSum(x, y, z, 40, 1, 10, b40.basis));
            if ((r * 40 + c) % 7 == 0)
                h.Add(DiffNoiseSum(x, y, z, 40, 1, 100, 0.47, 0.02, 0.1, 0.1, 0.1, b40.basis));
        }
    EXPECT_EQ(h.value, 0x2e44812ae044235fu) << std::hex << h.value;
}

} // namespace
