// The extended basis and the row evaluations give the bits of the general
// single-point evaluations, in and out of their direct range, with every
// instruction set the CPU runs.
#include "synth/noise.h"
#include "synth/simd.h"
#include "synth_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using q32test::Bits;
using q32test::TestBasis;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using q32::simd::Isa;

// Bits, or both NaN (vector and scalar code may carry different NaN payloads).
bool Same(double a, double b) {
    return Bits(a) == Bits(b) || (a != a && b != b);
}

// Runs f once with each instruction set this CPU runs, then restores the
// choice; names the set in every failure.
template <typename F> void ForEachIsa(F f) {
    const Isa before = q32::simd::ActiveIsa();
    for (Isa isa : {Isa::kSse2, Isa::kAvx2}) {
        if (!q32::simd::Select(isa))
            continue;
        SCOPED_TRACE(q32::simd::Active().name);
        f();
    }
    q32::simd::Select(before);
}

// The same basis twice: as built, and extended.
struct Pair {
    TestBasis plain, fast;
    explicit Pair(int32_t count) : plain(count), fast(count) { q32::ExtendNoiseBasis(fast.basis); }
};

// Coordinates the generator makes (multiples of 1/size folded into 0 … d) and
// ones it never makes: negative, at and beyond the period, huge, not finite.
struct Coords {
    std::mt19937_64 rng{12345};
    double d;
    explicit Coords(int32_t period) : d(period) {}
    double Unit() { return double(rng() >> 11) * 0x1p-53; }
    double Next() {
        switch (rng() % 10) {
        case 0: return -Unit() * 1.5;                // −1.5 … 0
        case 1: return d + Unit() * 3.0;             // just above the period
        case 2: return std::floor(Unit() * (d + 1)); // whole
        case 3: return d;
        case 4: return -d * 3.0 - Unit();
        case 5: {
            const double special[] = {kNaN, kInf, -kInf, 1e300, -0.0, 3e9, -2147483649.5, 0.0};
            return special[rng() % 8];
        }
        default: return std::floor(Unit() * d * 8.0) / 8.0 + (rng() % 2 ? 0.0 : Unit() * 1e-3);
        }
    }
};

const int32_t kPeriods[] = {1, 2, 3, 16, 40, 256};

TEST(ExtendedBasis, RepeatsThePermutation) {
    for (int32_t count : kPeriods) {
        Pair p(count);
        EXPECT_EQ(p.fast.basis.extended, count);
        EXPECT_EQ(p.plain.basis.extended, 0);
        for (int32_t i = 0; i < 2 * count + 2; ++i)
            ASSERT_EQ(p.fast.perm[i], p.fast.perm[i % count]) << count << " " << i;
        // The fused table and the gradients' x and y, inside the gradient block.
        const q32::Gradient *G = p.plain.grad.data();
        for (int32_t i = 0; i < 2 * count + 2; ++i) {
            const q32::Gradient &g = G[p.plain.perm[i % count]];
            ASSERT_EQ(Bits(p.fast.basis.fused[i].x), Bits(g.x)) << count << " " << i;
            ASSERT_EQ(Bits(p.fast.basis.fused[i].y), Bits(g.y)) << count << " " << i;
        }
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(Bits(p.fast.basis.xy[i].x), Bits(G[i].x)) << count << " " << i;
            ASSERT_EQ(Bits(p.fast.basis.xy[i].y), Bits(G[i].y)) << count << " " << i;
        }
        const auto *block = reinterpret_cast<const unsigned char *>(p.fast.grad.data());
        const auto *end = reinterpret_cast<const unsigned char *>(p.fast.basis.xy + count);
        EXPECT_LE(end, block + p.fast.grad.size() * sizeof(q32::Gradient)) << count;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.fast.basis.fused) % 16, 0u) << count;
    }
}

TEST(ExtendedBasis, RefusesTablesItCannotTrust) {
    TestBasis bad(16);
    bad.perm[5] = 16; // outside 0 … 15
    q32::ExtendNoiseBasis(bad.basis);
    EXPECT_EQ(bad.basis.extended, 0);
    EXPECT_EQ(bad.perm[16], TestBasis::kUnwritten);
    TestBasis empty(0);
    q32::ExtendNoiseBasis(empty.basis);
    EXPECT_EQ(empty.basis.extended, 0);
    // A smaller period than the basis is evaluated by the general rule.
    Pair p(16);
    EXPECT_EQ(Bits(q32::LatticeNoise(3.25, 9.5, 0.5, 8, p.fast.basis)),
              Bits(q32::LatticeNoise(3.25, 9.5, 0.5, 8, p.plain.basis)));
}

TEST(ExtendedBasis, SinglePointsMatchTheGeneralEvaluation) {
    ForEachIsa([] {
        for (int32_t d : kPeriods) {
            SCOPED_TRACE(d);
            Pair p(d);
            Coords c(d);
            for (int i = 0; i < 4000; ++i) {
                const double x = c.Next(), y = c.Next(), z = c.Next();
                const double lo = double(int(c.rng() % 4)), hi = double(int(c.rng() % 12));
                ASSERT_EQ(Bits(q32::LatticeNoise(x, y, z, d, p.fast.basis)),
                          Bits(q32::LatticeNoise(x, y, z, d, p.plain.basis)))
                    << x << "," << y << "," << z;
                ASSERT_EQ(Bits(q32::TurbulenceSum(x, y, z, d, lo, hi, p.fast.basis)),
                          Bits(q32::TurbulenceSum(x, y, z, d, lo, hi, p.plain.basis)))
                    << x << "," << y << "," << z << " " << lo << ".." << hi;
                const double s = i % 3 == 0 ? 1.1 : 1.0 / double(1 + c.rng() % 5);
                ASSERT_EQ(Bits(q32::DiffNoiseSum(x, y, z, d, lo, hi / 3, 0.37, 0.02, s, s * 0.5, s,
                                                 p.fast.basis)),
                          Bits(q32::DiffNoiseSum(x, y, z, d, lo, hi / 3, 0.37, 0.02, s, s * 0.5, s,
                                                 p.plain.basis)))
                    << x << "," << y << "," << z << " " << s;
            }
        }
    });
}

// Points whose folded coordinates all lie in 0 … d, which the extended basis
// evaluates by its direct path in every octave: fractions of every size, whole
// and half coordinates, 0 and d themselves, and z with and without a fraction.
TEST(ExtendedBasis, DirectOctaveSumsMatchTheGeneralEvaluation) {
    ForEachIsa([] {
        std::mt19937_64 rng{777};
        const auto unit = [&] { return double(rng() >> 11) * 0x1p-53; };
        for (int32_t d : {1, 2, 3, 7, 16, 40, 255, 256, 1000}) {
            SCOPED_TRACE(d);
            Pair p(d);
            const double D = d;
            const auto coord = [&]() -> double {
                switch (rng() % 8) {
                case 0: return std::floor(unit() * (D + 1)); // whole, d included
                case 1: return std::floor(unit() * D * 2.0) / 2.0;
                case 2: return rng() % 2 ? 0.0 : D;
                case 3: return D - unit() * 1e-9;
                case 4: return unit() * 1e-12;
                case 5: return unit() * D * 3.0; // folded into the period
                default: return unit() * D;
                }
            };
            for (int i = 0; i < 20000; ++i) {
                const double x = coord(), y = coord();
                const double z = rng() % 3 == 0 ? std::floor(unit() * (D + 1)) : coord();
                const int32_t lo = int32_t(rng() % 8) - 2;
                const int32_t hi = lo + int32_t(rng() % 16) - 1;
                ASSERT_EQ(Bits(q32::TurbulenceSum(x, y, z, d, lo, hi, p.fast.basis)),
                          Bits(q32::TurbulenceSum(x, y, z, d, lo, hi, p.plain.basis)))
                    << x << "," << y << "," << z << " " << lo << ".." << hi;
            }
        }
    });
}

// Octave ranges whose weights run into subnormal and infinite values.
TEST(ExtendedBasis, ExtremeOctaveRanges) {
    ForEachIsa([] {
        Pair p(40);
        const double ranges[][2] = {{1, 1100},    {1020, 1030}, {1021, 1026},
                                    {1023, 1023}, {1025, 2000}, {-5, 3}};
        for (const auto &r : ranges)
            for (double x : {0.0, 0.5, 17.375, 39.999, 40.0}) {
                EXPECT_EQ(Bits(q32::TurbulenceSum(x, 3.25, 0.37, 40, r[0], r[1], p.fast.basis)),
                          Bits(q32::TurbulenceSum(x, 3.25, 0.37, 40, r[0], r[1], p.plain.basis)))
                    << x << " " << r[0] << ".." << r[1];
                double row[5] = {x, x, x, x, x}, out[5];
                q32::TurbulenceSumRow(row, 5, 3.25, 0.37, 40, r[0], r[1], p.fast.basis, out);
                EXPECT_EQ(Bits(out[4]),
                          Bits(q32::TurbulenceSum(x, 3.25, 0.37, 40, r[0], r[1], p.plain.basis)))
                    << x << " " << r[0] << ".." << r[1];
            }
    });
}

// Rows of every length up to a few blocks (every lane count's tail), on the
// generator's grids and on generic ones, with odd points mixed in; steps of
// the difference noise that keep the points direct and ones that do not.
TEST(ExtendedBasis, RowsMatchSinglePoints) {
    ForEachIsa([] {
        const double steps[] = {0.5, 1.0 / 3.0, 1.1, 0.25, -0.75, 0.0};
        for (int32_t d : {1, 3, 40, 171, 256}) {
            SCOPED_TRACE(d);
            Pair p(d);
            Coords c(d);
            for (int32_t n : {0, 1, 2, 3, 4, 5, 7, 64, 65, 130, 257}) {
                for (int trial = 0; trial < 8; ++trial) {
                    std::vector<double> xs(n);
                    for (int32_t i = 0; i < n; ++i)
                        xs[i] = trial < 2   ? std::fmod(i * 0.5, d)
                                : trial < 4 ? std::fmod(i / 3.0, d)
                                            : c.Next();
                    const double y = trial == 0 ? 0.25 : trial < 4 ? 0.37 * trial : c.Next();
                    const double z = trial < 2 ? 0.5 : trial < 4 ? 0.37 : c.Next();
                    const double hi = 1 + trial, s = steps[(n + trial) % 6];
                    std::vector<double> lat(n), tur(n), dif(n);
                    q32::LatticeNoiseRow(xs.data(), n, y, z, d, p.fast.basis, lat.data());
                    q32::TurbulenceSumRow(xs.data(), n, y, z, d, 1, hi, p.fast.basis, tur.data());
                    q32::DiffNoiseSumRow(xs.data(), n, y, z, d, 1, hi, 0.3, 0.01, s, s * 0.5, s,
                                         p.fast.basis, dif.data());
                    for (int32_t i = 0; i < n; ++i) {
                        const double x = xs[i];
                        ASSERT_EQ(Bits(lat[i]), Bits(q32::LatticeNoise(x, y, z, d, p.plain.basis)))
                            << n << " " << i << ": " << x << "," << y << "," << z;
                        ASSERT_EQ(Bits(tur[i]),
                                  Bits(q32::TurbulenceSum(x, y, z, d, 1, hi, p.plain.basis)))
                            << n << " " << i << ": " << x << "," << y << "," << z;
                        ASSERT_TRUE(Same(dif[i], q32::DiffNoiseSum(x, y, z, d, 1, hi, 0.3, 0.01, s,
                                                                   s * 0.5, s, p.plain.basis)))
                            << n << " " << i << ": " << x << "," << y << "," << z << " " << s;
                    }
                }
            }
        }
    });
}

// In place, and on a basis that is not extended.
TEST(ExtendedBasis, RowsInPlaceAndOnAPlainBasis) {
    ForEachIsa([] {
        Pair p(16);
        std::vector<double> xs = {0.5, 1.25, 15.75, -0.5, 16.0, 3.0, kNaN};
        std::vector<double> inPlace = xs, plain(xs.size());
        q32::TurbulenceSumRow(inPlace.data(), int32_t(xs.size()), 2.5, 0.5, 16, 1, 4, p.fast.basis,
                              inPlace.data());
        q32::TurbulenceSumRow(xs.data(), int32_t(xs.size()), 2.5, 0.5, 16, 1, 4, p.plain.basis,
                              plain.data());
        for (size_t i = 0; i < xs.size(); ++i) {
            EXPECT_EQ(Bits(inPlace[i]), Bits(plain[i])) << i;
            EXPECT_EQ(Bits(plain[i]),
                      Bits(q32::TurbulenceSum(xs[i], 2.5, 0.5, 16, 1, 4, p.plain.basis)))
                << i;
        }
    });
}

// Sets (or with a null value removes) an environment variable.
void SetEnv(const char *name, const char *value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// The choice of kernels: AVX2 wherever the CPU has it (this test runs in
// both builds, the DLL's under Wine), SSE2 when Q32_SIMD says so, and never
// a set the CPU cannot run.
TEST(Simd, ChoosesAvx2WhereTheCpuHasItAndObeysQ32Simd) {
    EXPECT_TRUE(q32::simd::Supported(Isa::kSse2));
    const Isa before = q32::simd::ActiveIsa();
    const char *env = std::getenv("Q32_SIMD");
    const std::string saved = env ? env : "";
    bool cpu = false;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    cpu = __builtin_cpu_supports("avx2");
#endif
    const Isa best = cpu ? Isa::kAvx2 : Isa::kSse2;
    const struct {
        const char *value;
        Isa expected;
    } cases[] = {{"sse2", Isa::kSse2}, {"avx2", best}, {"fast", best}, {nullptr, best}};
    for (const auto &c : cases) {
        SetEnv("Q32_SIMD", c.value);
        EXPECT_EQ(q32::simd::InitialIsa(), c.expected) << (c.value ? c.value : "(unset)");
    }
    SetEnv("Q32_SIMD", env ? saved.c_str() : nullptr);
    EXPECT_EQ(q32::simd::Supported(Isa::kAvx2), cpu);
    if (!cpu) {
        EXPECT_FALSE(q32::simd::Select(Isa::kAvx2));
        EXPECT_EQ(q32::simd::ActiveIsa(), before);
        GTEST_SKIP() << "no AVX2 on this CPU: the SSE2 kernels ran";
    }
    ASSERT_TRUE(q32::simd::Select(Isa::kAvx2));
    EXPECT_STREQ(q32::simd::Active().name, "avx2");
    // A generic point through the AVX2 kernels against the general evaluation.
    Pair p(40);
    double xs[9], out[9];
    for (int i = 0; i < 9; ++i)
        xs[i] = i / 3.0 + 0.1;
    q32::TurbulenceSumRow(xs, 9, 7.37, 0.37, 40, 1, 8, p.fast.basis, out);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Bits(out[i]),
                  Bits(q32::TurbulenceSum(xs[i], 7.37, 0.37, 40, 1, 8, p.plain.basis)))
            << i;
    q32::simd::Select(before);
}

} // namespace
